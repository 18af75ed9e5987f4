# Needs the dev server fixture of the tests.
if(TARGET xettestsupport)
  add_executable(open_code ${XET_BENCH_DIR}/open_code.cpp)
  target_link_libraries(open_code PRIVATE xetgui xettestsupport)
endif()

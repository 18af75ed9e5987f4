# Needs the dev server fixture of the tests.
if(TARGET xettestsupport)
  add_executable(open_visual ${XET_BENCH_DIR}/open_visual.cpp)
  target_link_libraries(open_visual PRIVATE xetgui xettestsupport)
endif()

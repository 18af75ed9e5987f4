add_executable(startup_probe ${XET_BENCH_DIR}/startup_probe.cpp)
target_link_libraries(startup_probe PRIVATE xetgui)

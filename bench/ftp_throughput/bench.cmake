# FTP throughput against curl on the dev server (run with run.sh; not a test).
add_executable(ftp_throughput ${XET_BENCH_DIR}/main.cpp)
target_link_libraries(ftp_throughput PRIVATE xetcore)
target_compile_definitions(ftp_throughput PRIVATE
  XET_SOURCE_DIR="${CMAKE_SOURCE_DIR}" XET_PYTHON="/usr/bin/python3")

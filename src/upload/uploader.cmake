list(APPEND XETCORE_SOURCES
  ${XET_DIR}/uploader.cpp ${XET_DIR}/uploader.h)

list(APPEND XETCORE_SOURCES
  ${XET_DIR}/textcodec.cpp ${XET_DIR}/textcodec.h)

list(APPEND XETCORE_SOURCES
  ${XET_DIR}/connection.cpp ${XET_DIR}/connection.h)

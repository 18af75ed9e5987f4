list(APPEND XETCORE_SOURCES
  ${XET_DIR}/tagtemplates.cpp ${XET_DIR}/tagtemplates.h)

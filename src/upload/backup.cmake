list(APPEND XETCORE_SOURCES
  ${XET_DIR}/serverbackup.cpp ${XET_DIR}/serverbackup.h)

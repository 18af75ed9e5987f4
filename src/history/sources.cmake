list(APPEND XETCORE_SOURCES
  ${XET_DIR}/backuphistory.cpp ${XET_DIR}/backuphistory.h)
list(APPEND XETGUI_SOURCES
  ${XET_DIR}/frmbrowsers.cpp ${XET_DIR}/frmbrowsers.h)

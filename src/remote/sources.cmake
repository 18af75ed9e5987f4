list(APPEND XETCORE_SOURCES
  ${XET_DIR}/remoterules.cpp ${XET_DIR}/remoterules.h
  ${XET_DIR}/remotebrowser.cpp ${XET_DIR}/remotebrowser.h)
list(APPEND XETGUI_SOURCES
  ${XET_DIR}/remotepage.cpp ${XET_DIR}/remotepage.h)

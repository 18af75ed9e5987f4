list(APPEND XETCORE_SOURCES
  ${XET_DIR}/htmlview.h)
list(APPEND XETGUI_SOURCES
  ${XET_DIR}/pagescripts.cpp ${XET_DIR}/pagescripts.h
  ${XET_DIR}/webenginehtmlview.cpp ${XET_DIR}/webenginehtmlview.h
  ${XET_DIR}/htmlfindbar.cpp ${XET_DIR}/htmlfindbar.h)

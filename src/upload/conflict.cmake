list(APPEND XETGUI_SOURCES
  ${XET_DIR}/frmconflict.cpp ${XET_DIR}/frmconflict.h)

list(APPEND XETGUI_SOURCES
  ${XET_DIR}/frmftpconnect.cpp ${XET_DIR}/frmftpconnect.h
  ${XET_DIR}/sessionpage.cpp ${XET_DIR}/sessionpage.h)

list(APPEND XETCORE_SOURCES
  ${XET_DIR}/downloader.cpp ${XET_DIR}/downloader.h)
list(APPEND XETGUI_SOURCES
  ${XET_DIR}/frmdownload.cpp ${XET_DIR}/frmdownload.h)

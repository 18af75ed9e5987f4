list(APPEND XETCORE_SOURCES
  ${XET_DIR}/textsearch.cpp ${XET_DIR}/textsearch.h)
list(APPEND XETGUI_SOURCES
  ${XET_DIR}/searchpage.cpp ${XET_DIR}/searchpage.h)

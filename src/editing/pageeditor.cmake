list(APPEND XETCORE_SOURCES
  ${XET_DIR}/codeeditor.h
  ${XET_DIR}/pageeditor.cpp ${XET_DIR}/pageeditor.h)
list(APPEND XETGUI_SOURCES
  ${XET_DIR}/qscicodeeditor.cpp ${XET_DIR}/qscicodeeditor.h)

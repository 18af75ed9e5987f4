list(APPEND XETCORE_SOURCES
  ${XET_DIR}/documentlist.cpp ${XET_DIR}/documentlist.h
  ${XET_DIR}/dropdownmenus.cpp ${XET_DIR}/dropdownmenus.h)
list(APPEND XETGUI_SOURCES
  ${XET_DIR}/filesgrid.cpp ${XET_DIR}/filesgrid.h)

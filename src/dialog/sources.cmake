list(APPEND XETCORE_SOURCES
  ${XET_DIR}/dialoggeometry.cpp ${XET_DIR}/dialoggeometry.h
  ${XET_DIR}/dialogrules.cpp ${XET_DIR}/dialogrules.h)
list(APPEND XETGUI_SOURCES
  ${XET_DIR}/frminput.cpp ${XET_DIR}/frminput.h)

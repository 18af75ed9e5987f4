list(APPEND XETCORE_SOURCES
  ${XET_DIR}/updatecheck.cpp ${XET_DIR}/updatecheck.h
  ${XET_DIR}/updateinstall.cpp ${XET_DIR}/updateinstall.h
  ${XET_DIR}/updatekey.h)
list(APPEND XETGUI_SOURCES
  ${XET_DIR}/updatechecker.cpp ${XET_DIR}/updatechecker.h)

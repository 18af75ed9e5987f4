list(APPEND XETCORE_SOURCES
  ${XET_DIR}/htmlcolors.cpp ${XET_DIR}/htmlcolors.h
  ${XET_DIR}/tagcode.cpp ${XET_DIR}/tagcode.h)
list(APPEND XETGUI_SOURCES
  ${XET_DIR}/tagwizards.cpp ${XET_DIR}/tagwizards.h)

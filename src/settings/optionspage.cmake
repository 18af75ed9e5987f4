list(APPEND XETCORE_SOURCES
  ${XET_DIR}/optionsnumber.cpp ${XET_DIR}/optionsnumber.h)
list(APPEND XETGUI_SOURCES
  ${XET_DIR}/optionspage.cpp ${XET_DIR}/optionspage.h)

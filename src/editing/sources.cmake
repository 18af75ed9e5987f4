list(APPEND XETCORE_SOURCES
  ${XET_DIR}/addressmap.cpp ${XET_DIR}/addressmap.h
  ${XET_DIR}/highlighters.cpp ${XET_DIR}/highlighters.h)
list(APPEND XETGUI_SOURCES
  ${XET_DIR}/highlighterlexers.cpp ${XET_DIR}/highlighterlexers.h)

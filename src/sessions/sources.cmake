list(APPEND XETCORE_SOURCES
  ${XET_DIR}/passwordvault.cpp ${XET_DIR}/passwordvault.h
  ${XET_DIR}/sessionstore.cpp ${XET_DIR}/sessionstore.h)

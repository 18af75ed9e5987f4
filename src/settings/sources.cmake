list(APPEND XETCORE_SOURCES
  ${XET_DIR}/inidocument.cpp ${XET_DIR}/inidocument.h
  ${XET_DIR}/optiontable.cpp ${XET_DIR}/optiontable.h
  ${XET_DIR}/configuration.cpp ${XET_DIR}/configuration.h)

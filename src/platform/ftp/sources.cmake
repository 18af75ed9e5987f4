list(APPEND XETCORE_SOURCES
  ${XET_DIR}/ftpreply.cpp ${XET_DIR}/ftpreply.h
  ${XET_DIR}/ftplisting.cpp ${XET_DIR}/ftplisting.h
  ${XET_DIR}/ftperror.cpp ${XET_DIR}/ftperror.h
  ${XET_DIR}/ftpclient.h
  ${XET_DIR}/qtftpclient.cpp ${XET_DIR}/qtftpclient.h)

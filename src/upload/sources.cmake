list(APPEND XETCORE_SOURCES
  ${XET_DIR}/filenames.cpp ${XET_DIR}/filenames.h
  ${XET_DIR}/tempregister.cpp ${XET_DIR}/tempregister.h
  ${XET_DIR}/localfile.cpp ${XET_DIR}/localfile.h)

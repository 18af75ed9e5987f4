xet_core_test(tst_documentlist ${XET_TEST_DIR}/tst_documentlist.cpp)

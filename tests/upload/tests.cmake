xet_core_test(tst_localfiles ${XET_TEST_DIR}/tst_localfiles.cpp)

xet_core_test(tst_devserver ${XET_TEST_DIR}/tst_devserver.cpp)

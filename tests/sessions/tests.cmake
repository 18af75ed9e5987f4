xet_core_test(tst_sessionstore ${XET_TEST_DIR}/tst_sessionstore.cpp)
xet_core_test(tst_passwordvault ${XET_TEST_DIR}/tst_passwordvault.cpp)

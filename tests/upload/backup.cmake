xet_core_test(tst_serverbackup ${XET_TEST_DIR}/tst_serverbackup.cpp)

xet_core_test(tst_connection ${XET_TEST_DIR}/tst_connection.cpp)

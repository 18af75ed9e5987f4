xet_core_test(tst_devserver ${XET_TEST_DIR}/tst_devserver.cpp)
xet_core_test(tst_qtftpclient ${XET_TEST_DIR}/tst_qtftpclient.cpp)
xet_core_test(tst_ftpparsers ${XET_TEST_DIR}/tst_ftpparsers.cpp)
xet_core_test(tst_ftpfaults ${XET_TEST_DIR}/tst_ftpfaults.cpp ${XET_TEST_DIR}/fakeftpserver.h)

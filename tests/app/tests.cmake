xet_core_test(tst_messages ${XET_TEST_DIR}/tst_messages.cpp)

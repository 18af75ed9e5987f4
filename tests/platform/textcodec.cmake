xet_core_test(tst_textcodec ${XET_TEST_DIR}/tst_textcodec.cpp)

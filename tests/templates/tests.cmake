xet_core_test(tst_tagtemplates ${XET_TEST_DIR}/tst_tagtemplates.cpp)

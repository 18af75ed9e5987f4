xet_core_test(tst_htmlcolors ${XET_TEST_DIR}/tst_htmlcolors.cpp)
xet_core_test(tst_tagcode ${XET_TEST_DIR}/tst_tagcode.cpp)

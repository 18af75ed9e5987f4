xet_core_test(tst_htmlcolors ${XET_TEST_DIR}/tst_htmlcolors.cpp)
xet_core_test(tst_tagcode ${XET_TEST_DIR}/tst_tagcode.cpp)
xet_gui_test(tst_tagwizards ${XET_TEST_DIR}/tst_tagwizards.cpp)

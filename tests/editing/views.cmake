xet_gui_test(tst_openpage ${XET_TEST_DIR}/tst_openpage.cpp)

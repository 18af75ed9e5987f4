xet_gui_test(tst_optionspage ${XET_TEST_DIR}/tst_optionspage.cpp)

xet_core_test(tst_remoterules ${XET_TEST_DIR}/tst_remoterules.cpp)
xet_gui_test(tst_remotepage ${XET_TEST_DIR}/tst_remotepage.cpp)

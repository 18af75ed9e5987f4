xet_gui_test(tst_frmconflict ${XET_TEST_DIR}/tst_frmconflict.cpp)

xet_gui_test(tst_upload ${XET_TEST_DIR}/tst_upload.cpp)

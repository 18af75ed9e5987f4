xet_gui_test(tst_sessionmanager ${XET_TEST_DIR}/tst_sessionmanager.cpp)

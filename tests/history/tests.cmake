xet_core_test(tst_backuphistory ${XET_TEST_DIR}/tst_backuphistory.cpp)
xet_gui_test(tst_history ${XET_TEST_DIR}/tst_history.cpp)

xet_core_test(tst_messages ${XET_TEST_DIR}/tst_messages.cpp)
xet_core_test(tst_shell_logic ${XET_TEST_DIR}/tst_shell_logic.cpp)
xet_gui_test(tst_mainwindow ${XET_TEST_DIR}/tst_mainwindow.cpp)

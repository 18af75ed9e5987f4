xet_core_test(tst_updatecheck ${XET_TEST_DIR}/tst_updatecheck.cpp)
xet_core_test(tst_updateinstall ${XET_TEST_DIR}/tst_updateinstall.cpp ${XET_TEST_DIR}/updatefixtures.h)
xet_gui_test(tst_updatechecker ${XET_TEST_DIR}/tst_updatechecker.cpp ${XET_TEST_DIR}/updatefixtures.h)

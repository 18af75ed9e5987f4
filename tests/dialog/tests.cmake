xet_core_test(tst_dialoggeometry ${XET_TEST_DIR}/tst_dialoggeometry.cpp)
xet_gui_test(tst_frminput ${XET_TEST_DIR}/tst_frminput.cpp)

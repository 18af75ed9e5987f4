xet_core_test(tst_addressmap ${XET_TEST_DIR}/tst_addressmap.cpp)
xet_core_test(tst_highlighters ${XET_TEST_DIR}/tst_highlighters.cpp)
xet_gui_test(tst_highlighterlexers ${XET_TEST_DIR}/tst_highlighterlexers.cpp)

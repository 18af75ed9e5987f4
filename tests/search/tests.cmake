xet_gui_test(tst_search ${XET_TEST_DIR}/tst_search.cpp)
xet_core_test(tst_textsearch ${XET_TEST_DIR}/tst_textsearch.cpp)

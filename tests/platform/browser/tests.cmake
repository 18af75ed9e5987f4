xet_gui_test(tst_webenginehtmlview ${XET_TEST_DIR}/tst_webenginehtmlview.cpp
  ${XET_TEST_DIR}/cachinghttpserver.h)

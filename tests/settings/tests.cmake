xet_core_test(tst_inidocument ${XET_TEST_DIR}/tst_inidocument.cpp)
xet_core_test(tst_optiontable ${XET_TEST_DIR}/tst_optiontable.cpp)
xet_core_test(tst_configuration ${XET_TEST_DIR}/tst_configuration.cpp)

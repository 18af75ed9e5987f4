xet_core_test(tst_downloader ${XET_TEST_DIR}/tst_downloader.cpp)

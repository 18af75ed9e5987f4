#pragma once
// Test entry points. Core tests get a QCoreApplication; window tests use
// guitestenv.h instead.
#include <QCoreApplication>
#include <QTest>

#define XET_TEST_MAIN(TestObject) \
    int main(int argc, char **argv) \
    { \
        if (!qEnvironmentVariableIsSet("XETROVAN_SITE")) \
            qputenv("XETROVAN_SITE", "http://127.0.0.1:9/"); \
        QCoreApplication app(argc, argv); \
        TestObject tc; \
        QTEST_SET_MAIN_SOURCE_PATH \
        return QTest::qExec(&tc, argc, argv); \
    }

#pragma once

#include <QTemporaryDir>
#include <QtTest>

// Tests that link App run on a QApplication; the others, which link only the widget-free core, on a
// QCoreApplication.
#ifdef MARLOX_TEST_WIDGETS
#include <QApplication>
using MarloxTestApplication = QApplication;
#else
#include <QCoreApplication>
using MarloxTestApplication = QCoreApplication;
#endif

// Every test program runs offscreen, with HOME pointed at a fresh temporary folder that is removed at
// the end, so no test reads or writes the real identity file.
#define MARLOX_TEST_MAIN(TestObject)                                                                                   \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        QTemporaryDir home;                                                                                            \
        if (!home.isValid())                                                                                           \
            return 2;                                                                                                  \
        qputenv("HOME", home.path().toUtf8());                                                                         \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                                                            \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                                                   \
        MarloxTestApplication app(argc, argv);                                                                         \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                       \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }

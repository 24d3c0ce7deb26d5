#pragma once

#include <QObject>

class QApplication;

// The application's delegate: closing the last window quits the program.
class AppDelegate : public QObject {
    Q_OBJECT

public:
    explicit AppDelegate(QApplication &app);

    static bool applicationShouldTerminateAfterLastWindowClosed() { return true; }
    static bool applicationSupportsSecureRestorableState() { return true; }
};

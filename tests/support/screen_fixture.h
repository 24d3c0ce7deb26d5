#pragma once

#include <QByteArray>
#include <QSize>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>

// One screen under test as a user sees it: the application's theme, fresh singletons, a temporary HOME of
// its own (so no test sees another's identity file), and a top-level window that is shown and exposed
// before the test touches it. Everything is undone when the fixture goes.
class ScreenFixture {
public:
    explicit ScreenFixture(const QSize &size = {1280, 800});
    ~ScreenFixture();

    QWidget *window() const { return _window.get(); }
    // Shows the window and waits until it is exposed; false when it never was.
    bool show();
    QString home() const { return _home.path(); }

private:
    QTemporaryDir _home;
    QByteArray _previousHome;
    std::unique_ptr<QWidget> _window;
};

#pragma once

#include <QProcess>
#include <QSize>
#include <QString>
#include <QStringList>

// A virtual X display of a test's own (Xvfb), numbered by Xvfb itself (-displayfd) so that tests running at
// once never meet, and started with -noreset: it must not reset when its last client leaves.
class XDisplay {
public:
    XDisplay() = default;
    ~XDisplay() { stop(); }
    XDisplay(const XDisplay &) = delete;
    XDisplay &operator=(const XDisplay &) = delete;

    bool start(QSize size = QSize(1280, 800));
    void stop();
    // ":N", or empty before start().
    QString name() const { return _name; }
    qint64 pid() const { return _process.processId(); }

private:
    QProcess _process;
    QString _name;
};

// An X client on a display that shows a known picture and reports the clicks and keys it receives
// (tests/tools/x_probe.cpp).
class XProbe {
public:
    XProbe() = default;
    ~XProbe() { stop(); }
    XProbe(const XProbe &) = delete;
    XProbe &operator=(const XProbe &) = delete;

    // `picture`: "patches" or "text". True once the picture is on screen.
    bool start(const QString &display, const QString &picture = QStringLiteral("patches"));
    void stop();
    // Every line reported so far ("button 1 640 400", "text é").
    QStringList lines();
    // Waits until a line equal to `line` has been reported.
    bool waitForLine(const QString &line, int timeoutMs = 10000);

private:
    QProcess _process;
    QStringList _lines;
    QByteArray _partial;
};

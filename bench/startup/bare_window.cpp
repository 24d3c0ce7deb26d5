// The baseline: the smallest Qt Widgets program that opens a window of the same size, reporting its first
// painted frame the same way marlox_desktop does with --quit-after-first-frame.
#include <QApplication>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

long residentKib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

class Window : public QWidget {
protected:
    bool event(QEvent *event) override
    {
        const bool result = QWidget::event(event);
        if (event->type() == QEvent::Paint && !_painted) {
            _painted = true;
            QTimer::singleShot(0, qApp, [] {
                std::printf("first-frame rss-kib=%ld\n", residentKib());
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return result;
    }

private:
    bool _painted = false;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Window window;
    window.resize(1280, 800);
    window.show();
    return app.exec();
}

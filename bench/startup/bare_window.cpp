// The baseline: the smallest Qt Widgets program that opens a window of the same size, reporting its first
// painted frame the same way marlox_desktop does with --quit-after-first-frame.
#include "process_stats.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

class Window : public QWidget {
protected:
    bool event(QEvent *event) override
    {
        const bool result = QWidget::event(event);
        if (event->type() == QEvent::Paint && !_painted) {
            _painted = true;
            QTimer::singleShot(0, qApp, [] {
                std::printf("first-frame rss-kib=%ld\n", ProcessStats::residentKib());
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

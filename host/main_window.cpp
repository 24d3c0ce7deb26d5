#include "main_window.h"

#include "app_loader.h"

#include <QEvent>

MainWindow::MainWindow(const QRect &initialFrame)
{
    setGeometry(initialFrame);
    setMinimumSize(720, 520);
}

bool MainWindow::awakeFromNib(QString *error)
{
    // 1. The view controller: load App and run its entry point.
    QWidget *content = loadApplication(error);
    if (!content)
        return false;
    // 2. The frame the window was created with.
    const QRect frame = geometry();
    // 3. The content becomes the window's, which may resize the window to it.
    setCentralWidget(content);
    // 4. Back to the original frame.
    setGeometry(frame);
    return true;
}

bool MainWindow::event(QEvent *event)
{
    const bool result = QMainWindow::event(event);
    if (event->type() == QEvent::Paint && !_painted) {
        _painted = true;
        emit firstFramePainted();
    }
    return result;
}

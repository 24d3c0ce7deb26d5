#include "main_window.h"

#include "app_loader.h"

#include <QApplication>
#include <QEvent>

MainWindow::MainWindow(const QRect &initialFrame)
{
    setGeometry(initialFrame);
    setMinimumSize(720, 520);
}

bool MainWindow::awakeFromNib(QString *error)
{
    // 1. The view controller: load App and run its entry point. The content is made in this window, so
    //    that it is not styled a second time when it becomes the window's.
    QWidget *content = loadApplication(this, error);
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

void MainWindow::watchFirstFrame()
{
    // The content covers the window with opaque widgets, so the window itself may never be asked to
    // paint: watch every widget of this window until one of them paints.
    qApp->installEventFilter(this);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint && !_painted && watched->isWidgetType() &&
        static_cast<QWidget *>(watched)->window() == this) {
        _painted = true;
        qApp->removeEventFilter(this);
        emit firstFramePainted();
    }
    return QMainWindow::eventFilter(watched, event);
}

#pragma once

#include <QMainWindow>

// The main window. Its content comes from the App library; the window keeps the frame it was created
// with rather than taking the size of its content.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(const QRect &initialFrame);

    // Installs the application's content. Returns false, with a sentence in error, when App cannot be
    // loaded.
    bool awakeFromNib(QString *error);

    // Emits firstFramePainted() once, after the first paint of the window or any of its widgets.
    void watchFirstFrame();

signals:
    void firstFramePainted();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool _painted = false;
};

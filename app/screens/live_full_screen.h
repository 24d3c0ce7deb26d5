#pragma once

#include "app_export.h"

#include <QPointer>
#include <QWidget>

class QPushButton;
class QTimer;

// The content of a live view at full size: a window of its own over the whole screen, holding the content
// for as long as it is open (the remote session dialog keeps its size behind it). F11 or "Exit full screen"
// asks to return; the button shows at the top for a few seconds after entering and whenever the pointer
// touches the top edge, so that the content has the whole screen otherwise.
class MARLOX_APP_EXPORT LiveFullScreen : public QWidget {
    Q_OBJECT

public:
    // Takes `content` into the window and shows it full screen; `owner` is the window's parent.
    LiveFullScreen(QWidget *content, QWidget *owner);
    ~LiveFullScreen() override;

    // Hands the content back (it has no parent then); the window closes after.
    QWidget *takeContent();
    QPushButton *exitButton() const { return _exit; }

    static constexpr int revealMs = 3000;

signals:
    void exitRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _reveal();
    void _place();

    QPointer<QWidget> _content;
    QPushButton *_exit;
    QTimer *_hide;
};

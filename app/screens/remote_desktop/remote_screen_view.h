#pragma once

#include "app_export.h"
#include "live/screen_share.h"

#include <QImage>
#include <QWidget>

#include <functional>

class QTimer;

// The other desk's screen in the viewer's live view: each decoded picture scaled into the widget with its
// aspect kept (shown pixel for pixel when it fits exactly). While it has the keyboard focus it is the other
// desk's mouse and keyboard: pointer moves, buttons and the wheel over the picture, and every key, go out
// as input messages with positions in the picture's own pixels. With the focus it also grabs the keyboard,
// so keys the window manager would take (Alt+Tab, the Super key) reach the other desk too; a hint on the
// picture says how to leave (Ctrl and Alt pressed together and let go) for the first seconds of each grab,
// and the view's accessible description says it for as long as it lasts. F11 is not sent: it stays the
// full-screen toggle.
class MARLOX_APP_EXPORT RemoteScreenView : public QWidget {
    Q_OBJECT

public:
    using Send = std::function<void(const QByteArray &message)>;

    RemoteScreenView(const QString &targetName, Send send, QWidget *parent = nullptr);

    void setFrame(const ScreenFrame &frame);
    bool hasPicture() const { return !_picture.isNull(); }
    QSize pictureSize() const { return _picture.size(); }
    // Where the picture is drawn in the widget.
    QRect pictureRect() const;
    // Whether the other desk takes input now; while it does not, nothing is sent.
    void setControlAllowed(bool allowed);
    bool controlAllowed() const { return _controlAllowed; }
    bool grabsKeyboard() const { return _grabbing; }
    bool showsHint() const { return _grabbing && _hintShown; }
    static constexpr int hintMs = 5000;
    // The text of the hint on the picture while the keyboard is grabbed.
    static QString releaseHint();

    QSize sizeHint() const override { return {640, 400}; }

signals:
    void grabChanged(bool grabbing);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // The position in the picture's pixels, clamped to it.
    QPoint _toPicture(const QPointF &position) const;
    bool _sending() const;
    void _button(QMouseEvent *event, bool down);
    void _grab(bool on);
    void _describe();

    const QString _targetName;
    Send _send;
    ScreenFrame _frame;
    QImage _picture;
    bool _controlAllowed = true;
    bool _grabbing = false;
    bool _hintShown = false;
    QTimer *_hintTimer;
    // The release chord: Control and Alt down together, with no other key, then both let go.
    bool _chordArmed = false;
    QList<int> _chordHeld;
};

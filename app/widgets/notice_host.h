#pragma once

#include "app_export.h"
#include "theme/app_theme.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QTimer;
class IconView;

// One short message at the bottom of the window (a snack bar).
struct Notice {
    QString text;
    QColor background = QColor::fromRgba(AppTheme::defaultNotice);
    QColor textColor;      // none: white or black, whichever reads better on the background
    bool floating = false; // inset with rounded corners instead of a full-width bar
    QString icon;          // Material glyph name shown before the text, if any
    QColor iconColor;      // none: the text's colour
    QColor borderColor;    // a thin border when valid
    int durationMs = 4000;
};

// The window's notice area: a queue that shows one notice at a time, each for its duration, the next
// one only after the previous has gone. Screens reach it through NoticeHost::show().
class MARLOX_APP_EXPORT NoticeHost : public QWidget {
    Q_OBJECT

public:
    explicit NoticeHost(QWidget *window);

    // Queues a notice in the host of the context widget's window (creating the host on first use).
    static void show(const QWidget *context, const Notice &notice);
    static NoticeHost *forWidget(const QWidget *context);

    void enqueue(const Notice &notice);

    // What is on screen now ("" when nothing), and how many wait behind it.
    QString currentText() const;
    const Notice *current() const { return _showing ? &_current : nullptr; }
    int pendingCount() const { return int(_queue.size()); }

signals:
    void noticeShown(const QString &text);
    void noticeHidden(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void _showNext();
    void _hideCurrent();
    void _place();

    QList<Notice> _queue;
    Notice _current;
    bool _showing = false;
    QTimer *_timer;
    IconView *_icon;
    QLabel *_label;
};

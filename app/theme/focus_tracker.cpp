/*
 * Filters the application's events to keep one piece of state, whether a key or a pointer was used
 * last, and on focus changes records on the widget whether the focus came by keyboard. Every event
 * passes on unchanged.
 */
#include "focus_tracker.h"

#include "app_theme.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPointer>
#include <QWidget>

void FocusTracker::install(QApplication &app)
{
    // The application owns the tracker, so the QPointer turns null when the application is
    // destroyed, and a later one gets its own tracker.
    static QPointer<FocusTracker> installed;
    if (installed && installed->parent() == &app)
        return;
    installed = new FocusTracker(&app);
    app.installEventFilter(installed);
}

bool FocusTracker::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        _keyboardLastUsed = true;
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
        _keyboardLastUsed = false;
        break;
    case QEvent::FocusIn:
        if (watched->isWidgetType()) {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            // Reasons that name no device, such as a window becoming active, follow the last
            // input; a mouse reason never counts as keyboard.
            const bool keyboard = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                                  reason == Qt::ShortcutFocusReason ||
                                  (reason != Qt::MouseFocusReason && _keyboardLastUsed);
            _mark(static_cast<QWidget *>(watched), keyboard);
        }
        break;
    case QEvent::FocusOut:
        if (watched->isWidgetType())
            _mark(static_cast<QWidget *>(watched), false);
        break;
    default:
        break;
    }
    return false;
}

void FocusTracker::_mark(QWidget *widget, bool keyboard)
{
    // An unset property reads as false, so clearing a widget that was never marked does no
    // restyling.
    if (widget->property(AppTheme::Property::keyboardFocus).toBool() == keyboard)
        return;
    AppTheme::setStyleProperty(widget, AppTheme::Property::keyboardFocus, keyboard);
    widget->update();
}

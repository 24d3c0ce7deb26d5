#pragma once

#include <QObject>

class QApplication;
class QWidget;

// Marks the widget that holds the keyboard focus with AppTheme::Property::keyboardFocus when the focus
// came from the keyboard (Tab, a shortcut, or any move while the keyboard was the last thing used), and
// clears it when the focus leaves. The style sheet and painted controls draw their focus ring from it, so
// a click on a button does not leave a ring behind.
class FocusTracker : public QObject {
public:
    // Installs the one tracker on the application; later calls do nothing.
    static void install(QApplication &app);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
    static void _mark(QWidget *widget, bool keyboard);

    bool _keyboardLastUsed = false;
};

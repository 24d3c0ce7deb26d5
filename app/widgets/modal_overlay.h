#pragma once

#include "app_export.h"
#include "theme/app_theme.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

// A modal dialog inside the main window: a barrier over the whole window with the panel centred on it.
// Overlays stack, the newest on top; the top one keeps the keyboard (Tab stays inside it) and, where a
// click outside may close it, Escape closes it too.
class MARLOX_APP_EXPORT ModalOverlay : public QWidget {
    Q_OBJECT

public:
    struct Options {
        bool dismissOnOutsideClick = false;
        QColor barrier = AppTheme::withOpacity(AppTheme::black, AppTheme::Tint::dim);
        int inset = AppTheme::Dialog::windowInset; // smallest gap between panel and window edge
        // The keyboard starts on the panel itself rather than on its first control, so that no key meant for
        // something else presses a button; Tab goes on to the controls.
        bool focusPanel = false;
        int horizontalInset = -1; // gap to the window's left and right edges; -1: the same as inset
    };

    // Shows the panel above the context widget's window; the overlay takes ownership of the panel.
    static ModalOverlay *open(QWidget *context, QWidget *panel, const Options &options);
    static ModalOverlay *open(QWidget *context, QWidget *panel) { return open(context, panel, Options{}); }

    // The overlays open in the context widget's window, bottom first.
    static QList<ModalOverlay *> openOverlays(const QWidget *context);
    // The overlay that holds the widget, if any.
    static ModalOverlay *containing(const QWidget *widget);

    QWidget *panel() const { return _panel; }
    bool isTopmost() const;

public slots:
    // Closes the overlay and gives the keyboard back to what had it before.
    void close();

signals:
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    ModalOverlay(QWidget *window, QWidget *panel, const Options &options);
    void _layoutPanel();

    QWidget *_panel;
    Options _options;
    QPointer<QWidget> _previousFocus;
    bool _closing = false;
};

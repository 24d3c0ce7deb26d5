#pragma once

#include "app_export.h"
#include "rounded_panel.h"

#include <QFrame>
#include <QSize>

class QHBoxLayout;
class QVBoxLayout;
class ModalOverlay;
class ScrollPage;

// A dialog that a click outside closes: a panel in the dialog colour with a thin border, shown on black at
// 60 % over the window. From top to bottom: a header (an icon, a title, an optional subtitle and a Close
// button), a body that scrolls when the window is too low, and a row of buttons at the right (left out when
// none is added). The panel is never larger than its maximum size.
class MARLOX_APP_EXPORT DialogPanel : public QFrame {
    Q_OBJECT

public:
    struct Header {
        QString icon;
        QString title;
        QString subtitle;       // none when empty
        bool iconOnTile = true; // the icon on a cyan-tinted square; otherwise the bare glyph in cyan
    };

    DialogPanel(const Header &header, const QSize &maximum, QWidget *parent = nullptr);

    QVBoxLayout *body() const { return _body; }
    // The buttons stand at the right end, in the order added.
    QHBoxLayout *buttons() const { return _buttons; }

    // Shows the panel above the context's window, keeping the given gaps to the window's edges.
    ModalOverlay *openIn(QWidget *context, int horizontalInset = AppTheme::Dialog::windowInset,
                         int verticalInset = AppTheme::Dialog::windowInset);
    // Closes the dialog: the overlay that holds it goes, and the panel with it.
    void dismiss();

    // The box of a dialog: the dialog colour, a panel edge, the dialog's corners.
    static RoundedPanel::Look dialogLook();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *_header;
    ScrollPage *_scroll;
    QWidget *_bodyPage;
    QVBoxLayout *_body;
    QWidget *_buttonRow;
    QHBoxLayout *_buttons;
};

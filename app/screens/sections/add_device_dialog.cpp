/*
 * Builds a fixed explanatory panel, a title row, three numbered steps in an inner box and a close
 * button, and shows it in a modal overlay. open() creates the panel and hands it to the overlay,
 * which the close button later looks up again from the panel itself. The texts wrap, so the
 * panel's height follows from its width, and sizeHint() depends on that.
 */
#include "add_device_dialog.h"

#include "theme/app_theme.h"
#include "widgets/icon.h"
#include "widgets/modal_overlay.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Word wrap gives a label a height that depends on its width. sizeHint() needs this from the
// labels, since a long line without wrapping would ask for more width instead of more height.
QLabel *wrapped(const QString &text, const QFont &font, QRgb colour, QWidget *parent)
{
    QLabel *label = textLabel(text, font, colour, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

AddDeviceDialog::AddDeviceDialog(QWidget *parent)
    : RoundedPanel(QColor::fromRgba(AppTheme::dialog), QColor::fromRgba(AppTheme::border), AppTheme::Radius::largeCard,
                   parent)
{
    setObjectName(QStringLiteral("addDeviceDialog"));
    setAccessibleName(QStringLiteral("Add Device via QR Pairing"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(AppTheme::Padding::pairingDialog);
    // The layout adds no spacing of its own because the gaps between the parts differ; each one is
    // put in by addSpacing().
    column->setSpacing(0);

    auto *title = new QHBoxLayout;
    title->setSpacing(AppTheme::Gap::row);
    title->addWidget(new IconView(QStringLiteral("qr_code_scanner"), QColor::fromRgba(AppTheme::accent),
                                  AppTheme::IconSize::large, this));
    QLabel *heading =
        wrapped(QStringLiteral("Add Device via QR Pairing"),
                AppTheme::uiFont(AppTheme::FontSize::sectionTitle, AppTheme::Weight::bold), AppTheme::white, this);
    heading->setObjectName(QStringLiteral("addDeviceTitle"));
    title->addWidget(heading, 1);
    column->addLayout(title);
    column->addSpacing(AppTheme::Gap::block);

    column->addWidget(wrapped(QStringLiteral("To add a new computer or server into your Marlox account:"),
                              AppTheme::uiFont(AppTheme::FontSize::body), AppTheme::textSecondary, this));
    column->addSpacing(AppTheme::Gap::group);
    auto *steps = new RoundedPanel(QColor::fromRgba(AppTheme::windowBackground), QColor::fromRgba(AppTheme::border),
                                   AppTheme::Radius::field, this);
    steps->setObjectName(QStringLiteral("pairingSteps"));
    auto *lines = new QVBoxLayout(steps);
    lines->setContentsMargins(AppTheme::Padding::stepsBox);
    lines->setSpacing(AppTheme::Gap::tight);
    lines->addWidget(wrapped(QStringLiteral("1. Install Marlox Torvane on the new machine"),
                             AppTheme::uiFont(AppTheme::FontSize::body), AppTheme::white, steps));
    lines->addWidget(wrapped(QStringLiteral("2. Open the app to view its unique 9-digit Desk ID & QR Code"),
                             AppTheme::uiFont(AppTheme::FontSize::body), AppTheme::white, steps));
    lines->addWidget(wrapped(QStringLiteral("3. Scan its screen using your Marlox Mobile App or click \"Import QR "
                                            "Code\" in Connect tab"),
                             AppTheme::uiFont(AppTheme::FontSize::body, AppTheme::Weight::semiBold), AppTheme::accent,
                             steps));
    column->addWidget(steps);
    column->addSpacing(AppTheme::Gap::block);

    auto *close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    AppTheme::setVariant(close, AppTheme::Variant::link);
    close->setFont(AppTheme::uiFont(AppTheme::FontSize::body, AppTheme::Weight::semiBold));
    close->setCursor(Qt::PointingHandCursor);
    close->setAutoDefault(false);
    // The overlay is looked up at the click, since the dialog is constructed before it is placed
    // in one. Without an overlay around it the button does nothing.
    connect(close, &QPushButton::clicked, this, [this] {
        if (ModalOverlay *overlay = ModalOverlay::containing(this))
            overlay->close();
    });
    column->addWidget(close, 0, Qt::AlignRight);
}

AddDeviceDialog *AddDeviceDialog::open(QWidget *context)
{
    // Created without a parent, then handed to the overlay as its content. The returned pointer is
    // for reaching the open dialog.
    auto *dialog = new AddDeviceDialog;
    ModalOverlay::open(context, dialog, {.dismissOnOutsideClick = true});
    return dialog;
}

// heightForWidth() asks the column layout, so the height follows the font and the wrapped texts
// without a constant to maintain.
QSize AddDeviceDialog::sizeHint() const
{
    // As tall as the wrapped lines need at the dialog's width.
    return {dialogWidth, heightForWidth(dialogWidth)};
}

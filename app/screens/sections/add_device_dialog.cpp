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

QLabel *wrapped(const QString &text, const QFont &font, QRgb colour, QWidget *parent)
{
    QLabel *label = textLabel(text, font, colour, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

AddDeviceDialog::AddDeviceDialog(QWidget *parent)
    : RoundedPanel(QColor::fromRgba(AppTheme::dialog), QColor::fromRgba(AppTheme::border), 14, parent)
{
    setObjectName(QStringLiteral("addDeviceDialog"));
    setAccessibleName(QStringLiteral("Add Device via QR Pairing"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 14);
    column->setSpacing(0);

    auto *title = new QHBoxLayout;
    title->setSpacing(10);
    title->addWidget(new IconView(QStringLiteral("qr_code_scanner"), QColor::fromRgba(AppTheme::accent), 24, this));
    QLabel *heading =
        wrapped(QStringLiteral("Add Device via QR Pairing"), AppTheme::uiFont(18, QFont::Bold), AppTheme::white, this);
    heading->setObjectName(QStringLiteral("addDeviceTitle"));
    title->addWidget(heading, 1);
    column->addLayout(title);
    column->addSpacing(16);

    column->addWidget(wrapped(QStringLiteral("To add a new computer or server into your Marlox account:"),
                              AppTheme::uiFont(13), AppTheme::textSecondary, this));
    column->addSpacing(12);
    auto *steps =
        new RoundedPanel(QColor::fromRgba(AppTheme::windowBackground), QColor::fromRgba(AppTheme::border), 8, this);
    steps->setObjectName(QStringLiteral("pairingSteps"));
    auto *lines = new QVBoxLayout(steps);
    lines->setContentsMargins(14, 12, 14, 12);
    lines->setSpacing(4);
    lines->addWidget(wrapped(QStringLiteral("1. Install Marlox Torvane on the new machine"), AppTheme::uiFont(13),
                             AppTheme::white, steps));
    lines->addWidget(wrapped(QStringLiteral("2. Open the app to view its unique 9-digit Desk ID & QR Code"),
                             AppTheme::uiFont(13), AppTheme::white, steps));
    lines->addWidget(wrapped(QStringLiteral("3. Scan its screen using your Marlox Mobile App or click \"Import QR "
                                            "Code\" in Connect tab"),
                             AppTheme::uiFont(13, QFont::DemiBold), AppTheme::accent, steps));
    column->addWidget(steps);
    column->addSpacing(16);

    auto *close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    AppTheme::setVariant(close, AppTheme::Variant::link);
    close->setFont(AppTheme::uiFont(13, QFont::DemiBold));
    close->setCursor(Qt::PointingHandCursor);
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, [this] {
        if (ModalOverlay *overlay = ModalOverlay::containing(this))
            overlay->close();
    });
    column->addWidget(close, 0, Qt::AlignRight);
}

AddDeviceDialog *AddDeviceDialog::open(QWidget *context)
{
    auto *dialog = new AddDeviceDialog;
    ModalOverlay::open(context, dialog, {.dismissOnOutsideClick = true});
    return dialog;
}

QSize AddDeviceDialog::sizeHint() const
{
    // As tall as the wrapped lines need at the dialog's width.
    return {dialogWidth, heightForWidth(dialogWidth)};
}

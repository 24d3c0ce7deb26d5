#include "import_qr_dialog.h"

#include "theme/app_theme.h"
#include "widgets/elided_label.h"
#include "widgets/icon.h"
#include "widgets/notice_host.h"
#include "widgets/rounded_panel.h"
#include "widgets/text_label.h"
#include "widgets/tile_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

const QList<QrPreset> &ImportQrDialog::presets()
{
    static const QList<QrPreset> table = {
        {QStringLiteral("Today"), QStringLiteral("window"), QStringLiteral("192.168.1.10"),
         QStringLiteral("Office-PC (Windows 11)")},
        {QStringLiteral("Yesterday"), QStringLiteral("computer"), QStringLiteral("10.0.0.15"),
         QStringLiteral("Ubuntu-Server (Production)")},
        {QStringLiteral("3 days ago"), QStringLiteral("window"), QStringLiteral("192.168.1.25"),
         QStringLiteral("Dev-PC (Development)")},
    };
    return table;
}

ImportQrDialog::ImportQrDialog(QWidget *parent)
    : DialogPanel({.icon = QStringLiteral("qr_code_scanner"),
                   .title = QStringLiteral("Import QR Code"),
                   .subtitle = QStringLiteral("Connect instantly using a saved QR code")},
                  QSize(420, 520), parent)
{
    setObjectName(QStringLiteral("importQrDialog"));
    QVBoxLayout *column = body();
    column->addSpacing(6);

    auto *select =
        new TileButton(AppTheme::withOpacity(AppTheme::accent, 0.06), QColor::fromRgba(AppTheme::accent), 12, this);
    select->setObjectName(QStringLiteral("selectQrImageTile"));
    select->setText(QStringLiteral("Select Downloaded QR Code Image"));
    select->setAccessibleDescription(QStringLiteral("Supports PNG, JPG, WebP from Marlox app"));
    auto *tile = new QVBoxLayout(select);
    tile->setContentsMargins(16, 20, 16, 20);
    tile->setSpacing(6);
    tile->addWidget(new IconView(QStringLiteral("upload_file"), QColor::fromRgba(AppTheme::accent), 34, select), 0,
                    Qt::AlignHCenter);
    auto *selectTitle = textLabel(QStringLiteral("Select Downloaded QR Code Image"), AppTheme::uiFont(14, QFont::Bold),
                                  AppTheme::white, select);
    selectTitle->setAlignment(Qt::AlignCenter);
    selectTitle->setWordWrap(true);
    tile->addWidget(selectTitle);
    auto *formats = textLabel(QStringLiteral("Supports PNG, JPG, WebP from Marlox app"), AppTheme::uiFont(11),
                              AppTheme::textSecondary, select);
    formats->setAlignment(Qt::AlignCenter);
    formats->setWordWrap(true);
    tile->addWidget(formats);
    connect(select, &QAbstractButton::clicked, this, [this] {
        const QString id = QString::fromLatin1(decodedDeskId);
        Notice notice;
        notice.text = QStringLiteral("Decoded QR Code: Target ID \"%1\" loaded!").arg(id);
        notice.background = QColor::fromRgba(AppTheme::acceptGreen);
        _import(id, notice);
    });
    column->addWidget(select);
    column->addSpacing(18);

    column->addWidget(textLabel(QStringLiteral("Or choose recent QR presets:"), AppTheme::uiFont(12, QFont::DemiBold),
                                AppTheme::textSecondary, this));
    column->addSpacing(8);
    for (int i = 0; i < int(presets().size()); ++i) {
        if (i > 0)
            column->addSpacing(6);
        column->addWidget(_buildQrPresetTile(presets().at(i)));
    }
    column->addSpacing(16);

    auto *tip = new RoundedPanel(AppTheme::withOpacity(AppTheme::primary, 0.10),
                                 AppTheme::withOpacity(AppTheme::primary, 0.30), 10, this);
    auto *tipRow = new QHBoxLayout(tip);
    tipRow->setContentsMargins(12, 10, 12, 10);
    tipRow->setSpacing(10);
    tipRow->addWidget(new IconView(QStringLiteral("info"), QColor::fromRgba(AppTheme::accent), 18, tip), 0,
                      Qt::AlignTop);
    auto *tipText = textLabel(QStringLiteral("Tip: Mobile app can also scan this desktop to pair automatically."),
                              AppTheme::uiFont(12), AppTheme::textSecondary, tip);
    tipText->setWordWrap(true);
    tipRow->addWidget(tipText, 1);
    column->addWidget(tip);
}

QAbstractButton *ImportQrDialog::_buildQrPresetTile(const QrPreset &preset)
{
    auto *tile = new TileButton(QColor::fromRgba(AppTheme::surface), QColor::fromRgba(AppTheme::border), 10, this);
    tile->setObjectName(QStringLiteral("qrPreset:") + preset.when);
    tile->setText(QStringLiteral("Import && Fill ") + preset.label);
    tile->setAccessibleName(QStringLiteral("Import & Fill ") + preset.label);
    const QString detail = QStringLiteral("ID: %1 \u2022 %2").arg(preset.id, preset.when);
    tile->setAccessibleDescription(detail);
    auto *row = new QHBoxLayout(tile);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    row->addWidget(new IconView(preset.icon, QColor::fromRgba(AppTheme::accent), 22, tile), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new ElidedLabel(preset.label, AppTheme::uiFont(13, QFont::Bold), AppTheme::white, tile));
    texts->addWidget(new ElidedLabel(detail, AppTheme::monoFont(11), AppTheme::textSecondary, tile));
    row->addLayout(texts, 1);
    row->addWidget(
        textLabel(QStringLiteral("Import & Fill"), AppTheme::uiFont(12, QFont::DemiBold), AppTheme::accent, tile));
    row->addWidget(new IconView(QStringLiteral("arrow_forward"), QColor::fromRgba(AppTheme::accent), 14, tile), 0,
                   Qt::AlignVCenter);
    connect(tile, &QAbstractButton::clicked, this, [this, preset] {
        Notice notice;
        notice.text = QStringLiteral("Imported QR for \"%1\" (ID: %2)").arg(preset.label, preset.id);
        notice.background = QColor::fromRgba(AppTheme::primary);
        notice.durationMs = 2000;
        _import(preset.id, notice);
    });
    return tile;
}

void ImportQrDialog::_import(const QString &id, const Notice &notice)
{
    QPointer<QWidget> window = this->window();
    dismiss();
    emit targetChosen(id);
    if (window)
        NoticeHost::show(window, notice);
}

ImportQrDialog *ImportQrDialog::open(QWidget *context)
{
    auto *dialog = new ImportQrDialog;
    dialog->openIn(context, 20, 24);
    return dialog;
}

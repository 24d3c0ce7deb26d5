/*
 * Fills the dialog's body with a large image tile, one tile for each preset and a tip. A click on
 * a tile, large or preset, prepares a notice and passes it with an ID to _import(), which closes
 * the dialog, emits targetChosen and shows the notice in the window that held the dialog. The ID
 * leaves only through that signal, so whoever opens the dialog has to connect to it.
 */
#include "import_qr_dialog.h"

#include "theme/app_theme.h"
#include "widgets/elided_label.h"
#include "widgets/icon.h"
#include "widgets/info_box.h"
#include "widgets/notice_host.h"
#include "widgets/rounded_panel.h"
#include "widgets/text_label.h"
#include "widgets/tile_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

// The table is built on the first call and then kept, so the returned reference stays good after
// the call. The "when" texts should differ from each other, because they also form the object
// names of the tiles.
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
                  QSize(AppTheme::Dialog::importMaximumWidth, AppTheme::Dialog::maximumHeight), parent)
{
    setObjectName(QStringLiteral("importQrDialog"));
    QVBoxLayout *column = body();
    column->addSpacing(AppTheme::Gap::small);

    auto *select = new TileButton(AppTheme::withOpacity(AppTheme::accent, AppTheme::Tint::faint),
                                  QColor::fromRgba(AppTheme::accent), AppTheme::Radius::card, this);
    select->setObjectName(QStringLiteral("selectQrImageTile"));
    // The same words as the labels inside the tile. The button's own text gives screen readers its
    // name, and the description below repeats the line on formats, so the pairs should be changed
    // together.
    select->setText(QStringLiteral("Select Downloaded QR Code Image"));
    select->setAccessibleDescription(QStringLiteral("Supports PNG, JPG, WebP from Marlox app"));
    auto *tile = new QVBoxLayout(select);
    tile->setContentsMargins(AppTheme::Padding::uploadTile);
    tile->setSpacing(AppTheme::Gap::small);
    tile->addWidget(new IconView(QStringLiteral("upload_file"), QColor::fromRgba(AppTheme::accent),
                                 AppTheme::IconSize::upload, select),
                    0, Qt::AlignHCenter);
    auto *selectTitle =
        textLabel(QStringLiteral("Select Downloaded QR Code Image"),
                  AppTheme::uiFont(AppTheme::FontSize::large, AppTheme::Weight::bold), AppTheme::white, select);
    selectTitle->setAlignment(Qt::AlignCenter);
    selectTitle->setWordWrap(true);
    tile->addWidget(selectTitle);
    auto *formats = textLabel(QStringLiteral("Supports PNG, JPG, WebP from Marlox app"),
                              AppTheme::uiFont(AppTheme::FontSize::small), AppTheme::textSecondary, select);
    formats->setAlignment(Qt::AlignCenter);
    formats->setWordWrap(true);
    tile->addWidget(formats);
    // No duration is set here, so this notice stays for the default time of Notice, while those of
    // the presets set their own.
    connect(select, &QAbstractButton::clicked, this, [this] {
        const QString id = QString::fromLatin1(decodedDeskId);
        Notice notice;
        notice.text = QStringLiteral("Decoded QR Code: Target ID \"%1\" loaded!").arg(id);
        notice.background = QColor::fromRgba(AppTheme::acceptGreen);
        _import(id, notice);
    });
    column->addWidget(select);
    column->addSpacing(AppTheme::Gap::wide);

    column->addWidget(textLabel(QStringLiteral("Or choose recent QR presets:"),
                                AppTheme::uiFont(AppTheme::FontSize::caption, AppTheme::Weight::semiBold),
                                AppTheme::textSecondary, this));
    column->addSpacing(AppTheme::Gap::related);
    for (int i = 0; i < int(presets().size()); ++i) {
        // Space goes only between tiles: three presets get two gaps, and the larger one after the
        // loop closes the group.
        if (i > 0)
            column->addSpacing(AppTheme::Gap::small);
        column->addWidget(_buildQrPresetTile(presets().at(i)));
    }
    column->addSpacing(AppTheme::Gap::block);

    column->addWidget(new InfoBox({QStringLiteral("info"), AppTheme::IconSize::row, Qt::AlignTop},
                                  QStringLiteral("Tip: Mobile app can also scan this desktop to pair automatically."),
                                  this));
}

QAbstractButton *ImportQrDialog::_buildQrPresetTile(const QrPreset &preset)
{
    auto *tile = new TileButton(QColor::fromRgba(AppTheme::surface), QColor::fromRgba(AppTheme::border),
                                AppTheme::Radius::tile, this);
    tile->setObjectName(QStringLiteral("qrPreset:") + preset.when);
    // In a button's text a single ampersand marks a shortcut key, so it is doubled to stand for
    // itself. The accessible name and the label further down take it as it is.
    tile->setText(QStringLiteral("Import && Fill ") + preset.label);
    tile->setAccessibleName(QStringLiteral("Import & Fill ") + preset.label);
    // One call fills both places, so a percent sign inside the ID could not be taken for a second
    // placeholder. An ID "A" from "Today" gives "ID: A • Today".
    const QString detail = QStringLiteral("ID: %1 \u2022 %2").arg(preset.id, preset.when);
    tile->setAccessibleDescription(detail);
    auto *row = new QHBoxLayout(tile);
    row->setContentsMargins(AppTheme::Padding::tile);
    row->setSpacing(AppTheme::Gap::group);
    row->addWidget(new IconView(preset.icon, QColor::fromRgba(AppTheme::accent), AppTheme::IconSize::tile, tile), 0,
                   Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(AppTheme::Gap::stacked);
    texts->addWidget(new ElidedLabel(preset.label, AppTheme::uiFont(AppTheme::FontSize::body, AppTheme::Weight::bold),
                                     AppTheme::white, tile));
    texts->addWidget(
        new ElidedLabel(detail, AppTheme::monoFont(AppTheme::FontSize::small), AppTheme::textSecondary, tile));
    // The texts get the spare width and are the part cut with an ellipsis in a narrow dialog; the
    // action label and the arrow keep their size.
    row->addLayout(texts, 1);
    row->addWidget(textLabel(QStringLiteral("Import & Fill"),
                             AppTheme::uiFont(AppTheme::FontSize::caption, AppTheme::Weight::semiBold),
                             AppTheme::accent, tile));
    row->addWidget(new IconView(QStringLiteral("arrow_forward"), QColor::fromRgba(AppTheme::accent),
                                AppTheme::IconSize::text, tile),
                   0, Qt::AlignVCenter);
    // The preset is captured as a copy, so the handler does not depend on how long the caller's
    // reference lives.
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
    // The window is looked up before dismiss(), while the dialog still sits in it. The guarded
    // pointer turns null should the window be destroyed before the notice is due, for instance by
    // a receiver of the signal.
    QPointer<QWidget> window = this->window();
    dismiss();
    // Sent by the dialog after it was dismissed, so dismiss() must not destroy the object at once.
    // The ID also has to stay readable until here; it may belong to a click handler of this
    // dialog.
    emit targetChosen(id);
    if (window)
        NoticeHost::show(window, notice);
}

// Created without a parent; openIn() attaches it to the context. The pointer is returned so that
// the caller can connect to targetChosen.
ImportQrDialog *ImportQrDialog::open(QWidget *context)
{
    auto *dialog = new ImportQrDialog;
    dialog->openIn(context, AppTheme::Dialog::side, AppTheme::Dialog::windowInset);
    return dialog;
}

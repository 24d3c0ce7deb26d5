/*
 * Builds a dialog from one display ID: a QR code of the desk's deep link, the ID in text, a hint
 * and two buttons. Callers use open(), which creates the dialog and shows it over the context,
 * then connect to the returned object's signals. Share and Download do no work themselves: each
 * dismisses the dialog and emits its signal for a listener to act on.
 */
#include "qr_share_dialog.h"

#include "rules/desk_links.h"
#include "theme/app_theme.h"
#include "widgets/icon.h"
#include "widgets/info_box.h"
#include "widgets/qr_view.h"
#include "widgets/rounded_panel.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int codeSize = AppTheme::Qr::code;
constexpr int tileBorder = AppTheme::Qr::tileBorder;

} // namespace

QrShareDialog::QrShareDialog(const QString &displayDeskId, QWidget *parent)
    : DialogPanel({.icon = QStringLiteral("qr_code_2"),
                   .title = QStringLiteral("Device QR Code"),
                   .subtitle = QStringLiteral("Scan with Marlox Mobile App")},
                  QSize(AppTheme::Dialog::qrMaximumWidth, AppTheme::Dialog::maximumHeight), parent)
{
    setObjectName(QStringLiteral("qrShareDialog"));
    QVBoxLayout *column = body();
    column->addSpacing(AppTheme::Gap::related);

    // The white tile is the code's quiet border.
    auto *tile = new RoundedPanel(QColor::fromRgba(AppTheme::white), QColor(), AppTheme::Radius::tile, this);
    // The border counts on both sides: a code of 200 with a border of 10 would need a tile of 220.
    // The size is fixed because the code is placed by hand, without a layout to follow a resize.
    tile->setFixedSize(codeSize + 2 * tileBorder, codeSize + 2 * tileBorder);
    // The link is built from the digits form of the ID, while the label below shows the ID exactly
    // as it was passed in.
    auto *code = new QrView(DeskLinks::longDeepLink(DeskLinks::digitsForm(displayDeskId)), tile);
    code->setObjectName(QStringLiteral("qrCode"));
    code->setGeometry(tileBorder, tileBorder, codeSize, codeSize);
    code->setAccessibleName(QStringLiteral("QR code of this desk"));
    column->addWidget(tile, 0, Qt::AlignHCenter);
    column->addSpacing(AppTheme::Gap::loose);

    auto *idLine = new QHBoxLayout;
    idLine->setSpacing(0);
    // This stretch and its equal after the ID keep the caption and the number together in the
    // middle of the line.
    idLine->addStretch(1);
    idLine->addWidget(textLabel(QStringLiteral("Marlox ID: "), AppTheme::uiFont(AppTheme::FontSize::body),
                                AppTheme::textSecondary, this));
    auto *id = textLabel(displayDeskId, AppTheme::monoFont(AppTheme::FontSize::larger, AppTheme::Weight::bold),
                         AppTheme::accent, this);
    id->setObjectName(QStringLiteral("dialogDeskId"));
    idLine->addWidget(id);
    idLine->addStretch(1);
    column->addLayout(idLine);
    column->addSpacing(AppTheme::Gap::loose);

    column->addWidget(new InfoBox({QStringLiteral("phone_iphone"), AppTheme::IconSize::medium, Qt::AlignTop},
                                  QStringLiteral("Mobile scan auto-pairs this desktop to your account without typing."),
                                  this));

    auto *share = new QPushButton(QStringLiteral("Share"), this);
    share->setObjectName(QStringLiteral("dialogShareButton"));
    AppTheme::setVariant(share, AppTheme::Variant::outline);
    Icons::setLeadingIcon(share, QStringLiteral("share"), QColor::fromRgba(AppTheme::accent), 16);
    share->setMinimumHeight(AppTheme::Size::button);
    share->setCursor(Qt::PointingHandCursor);
    // The signal is emitted after dismiss(), so the dialog object must still exist when that call
    // returns. Deleting it inside dismiss() would leave the emit working on a dead object.
    connect(share, &QPushButton::clicked, this, [this] {
        dismiss();
        emit shareRequested();
    });
    auto *download = new QPushButton(QStringLiteral("Download"), this);
    download->setObjectName(QStringLiteral("dialogDownloadButton"));
    AppTheme::setVariant(download, AppTheme::Variant::primary);
    Icons::setLeadingIcon(download, QStringLiteral("download"), QColor::fromRgba(AppTheme::white), 16);
    download->setMinimumHeight(AppTheme::Size::button);
    download->setCursor(Qt::PointingHandCursor);
    connect(download, &QPushButton::clicked, this, [this] {
        dismiss();
        emit downloadRequested();
    });
    buttons()->addWidget(share);
    buttons()->addWidget(download);
}

QrShareDialog *QrShareDialog::open(QWidget *context, const QString &displayDeskId)
{
    // Created without a parent; openIn() receives the context and the dialog's limits. The pointer
    // is returned so that the caller can connect to the signals.
    auto *dialog = new QrShareDialog(displayDeskId);
    dialog->openIn(context, AppTheme::Dialog::side, AppTheme::Dialog::windowInset);
    return dialog;
}

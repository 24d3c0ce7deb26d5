#include "qr_share_dialog.h"

#include "rules/desk_links.h"
#include "theme/app_theme.h"
#include "widgets/icon.h"
#include "widgets/qr_view.h"
#include "widgets/rounded_panel.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int codeSize = 130;
constexpr int tileBorder = 12;

} // namespace

QrShareDialog::QrShareDialog(const QString &displayDeskId, QWidget *parent)
    : DialogPanel({.icon = QStringLiteral("qr_code_2"),
                   .title = QStringLiteral("Device QR Code"),
                   .subtitle = QStringLiteral("Scan with Marlox Mobile App")},
                  QSize(380, 520), parent)
{
    setObjectName(QStringLiteral("qrShareDialog"));
    QVBoxLayout *column = body();
    column->addSpacing(8);

    // The white tile is the code's quiet border.
    auto *tile = new RoundedPanel(QColor::fromRgba(AppTheme::white), QColor(), 10, this);
    tile->setFixedSize(codeSize + 2 * tileBorder, codeSize + 2 * tileBorder);
    auto *code = new QrView(DeskLinks::longDeepLink(DeskLinks::digitsForm(displayDeskId)), tile);
    code->setObjectName(QStringLiteral("qrCode"));
    code->setGeometry(tileBorder, tileBorder, codeSize, codeSize);
    code->setAccessibleName(QStringLiteral("QR code of this desk"));
    column->addWidget(tile, 0, Qt::AlignHCenter);
    column->addSpacing(14);

    auto *idLine = new QHBoxLayout;
    idLine->setSpacing(0);
    idLine->addStretch(1);
    idLine->addWidget(textLabel(QStringLiteral("Marlox ID: "), AppTheme::uiFont(13), AppTheme::textSecondary, this));
    auto *id = textLabel(displayDeskId, AppTheme::monoFont(15, QFont::Bold), AppTheme::accent, this);
    id->setObjectName(QStringLiteral("dialogDeskId"));
    idLine->addWidget(id);
    idLine->addStretch(1);
    column->addLayout(idLine);
    column->addSpacing(14);

    auto *info = new RoundedPanel(AppTheme::withOpacity(AppTheme::primary, 0.10),
                                  AppTheme::withOpacity(AppTheme::primary, 0.30), 10, this);
    auto *infoRow = new QHBoxLayout(info);
    infoRow->setContentsMargins(12, 10, 12, 10);
    infoRow->setSpacing(10);
    infoRow->addWidget(new IconView(QStringLiteral("phone_iphone"), QColor::fromRgba(AppTheme::accent), 20, info), 0,
                       Qt::AlignTop);
    auto *infoText = textLabel(QStringLiteral("Mobile scan auto-pairs this desktop to your account without typing."),
                               AppTheme::uiFont(12), AppTheme::textSecondary, info);
    infoText->setWordWrap(true);
    infoRow->addWidget(infoText, 1);
    column->addWidget(info);

    auto *share = new QPushButton(QStringLiteral("Share"), this);
    share->setObjectName(QStringLiteral("dialogShareButton"));
    AppTheme::setVariant(share, AppTheme::Variant::outline);
    Icons::setLeadingIcon(share, QStringLiteral("share"), QColor::fromRgba(AppTheme::accent), 16);
    share->setMinimumHeight(36);
    share->setCursor(Qt::PointingHandCursor);
    connect(share, &QPushButton::clicked, this, [this] {
        dismiss();
        emit shareRequested();
    });
    auto *download = new QPushButton(QStringLiteral("Download"), this);
    download->setObjectName(QStringLiteral("dialogDownloadButton"));
    AppTheme::setVariant(download, AppTheme::Variant::primary);
    Icons::setLeadingIcon(download, QStringLiteral("download"), QColor::fromRgba(AppTheme::white), 16);
    download->setMinimumHeight(36);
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
    auto *dialog = new QrShareDialog(displayDeskId);
    dialog->openIn(context, 20, 24);
    return dialog;
}

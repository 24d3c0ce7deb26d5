/*
 * Builds the page where a user reads and shares this desktop's own desk ID and dials another one.
 * The constructor lays out a hero band, an ID card, a dial panel and the saved devices in one
 * scrolling column, then fills in the ID. Dialling from the input, the Connect button or a saved
 * device ends in _handleConnect, which opens the session dialog; links and imported QR codes only
 * fill the input. The displayed ID is the source for the label, the thumbnail, the copied text,
 * the shared link and the saved image. An event filter on two widgets switches their layouts
 * between row and column as the width changes.
 */
#include "desktops_section.h"

#include "hero_band.h"
#include "import_qr_dialog.h"
#include "models/session_protocol.h"
#include "protocol_button.h"
#include "qr_image_file.h"
#include "qr_share_dialog.h"
#include "rules/desk_links.h"
#include "saved_devices_area.h"
#include "screens/remote_session_dialog.h"
#include "services/device_identity.h"
#include "theme/app_theme.h"
#include "unattended_access_dialog.h"
#include "widgets/card.h"
#include "widgets/chip_button.h"
#include "widgets/divider.h"
#include "widgets/elided_label.h"
#include "widgets/fitted_label.h"
#include "widgets/flow_layout.h"
#include "widgets/icon.h"
#include "widgets/icon_badge.h"
#include "widgets/icon_button.h"
#include "widgets/notice_host.h"
#include "widgets/qr_view.h"
#include "widgets/row_button.h"
#include "widgets/scroll_page.h"
#include "widgets/status_chip.h"
#include "widgets/text_label.h"

#include <limits>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QClipboard>
#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The grey second line under a card's title, cut with an ellipsis when the card is narrow.
ElidedLabel *secondaryLine(const QString &text, QWidget *parent)
{
    return new ElidedLabel(text, AppTheme::uiFont(AppTheme::FontSize::body), AppTheme::textSecondary, parent);
}

} // namespace

// The order of the steps matters. _cardsArea has to exist before the two card builders run,
// because they use it as their parent, and both cards must be built before setDisplayDeskId and
// _refresh, which write to the label, the thumbnail and the protocol group that those builders
// create.
DesktopsSection::DesktopsSection(const QString &displayDeskId, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("desktopsSection"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new ScrollPage(this);
    _scroll = scroll;
    scroll->setObjectName(QStringLiteral("connectScroll"));
    // The card layout depends on the width inside the scroll area, not on the section's own width,
    // so the viewport is the widget to watch. Its Resize events arrive in eventFilter.
    scroll->viewport()->installEventFilter(this);
    outer->addWidget(scroll);

    // Every part is made under the parent it keeps: moving a styled tree styles all of it again.
    auto *page = new QWidget(scroll->viewport());
    page->setObjectName(QStringLiteral("connectPage"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(AppTheme::Padding::connectPage);
    column->setSpacing(0);
    column->addWidget(_buildHeroBand(page));
    column->addSpacing(AppTheme::Gap::block);

    _cardsArea = new QWidget(page);
    _cardsArea->setObjectName(QStringLiteral("cardsArea"));
    _cardsLayout = new QBoxLayout(QBoxLayout::TopToBottom, _cardsArea);
    _cardsLayout->setContentsMargins(0, 0, 0, 0);
    _cardsLayout->setSpacing(AppTheme::Gap::block);
    // Both cards have stretch 1, so they get equal shares of the row when side by side. The
    // direction set here is only a start; _updateCardLayout picks the real one when the viewport
    // is resized.
    _cardsLayout->addWidget(_buildIdCard(), 1);
    _cardsLayout->addWidget(_buildDialPanel(), 1);
    column->addWidget(_cardsArea);

    // The saved devices follow the dial panel after a gap.
    column->addSpacing(AppTheme::Gap::page);
    _savedDevicesArea = new SavedDevicesArea(page);
    // A saved device brings its own target and protocol, so both are passed as overrides. The dial
    // input and the selected protocol button keep what the user left in them.
    connect(_savedDevicesArea, &SavedDevicesArea::connectRequested, this,
            [this](const QString &target, const QString &protocol) { _handleConnect(target, protocol); });
    column->addWidget(_savedDevicesArea);
    column->addStretch(1);
    // The scroll area takes ownership of the page here. availableWidth reads the page and its
    // layout through the scroll area, so it can be used only after this call.
    scroll->setWidget(page);

    setDisplayDeskId(displayDeskId);
    _refresh();
}

// Returns the band with the product name, the tagline and the badges; the caller places it in the
// page's column. The closing stretch keeps the texts at the top when the band is taller than they
// need.
QWidget *DesktopsSection::_buildHeroBand(QWidget *parent)
{
    auto *band = new HeroBand(parent);
    band->setObjectName(QStringLiteral("heroBand"));
    // The picture takes no part in the layout, so its room is reserved by hand: the space above
    // it, its own height and the space below. With 20, 200 and 10, for instance, the band would
    // never be lower than 230 pixels, however short the texts are.
    band->setMinimumHeight(AppTheme::Hero::pictureTop + HeroBand::pictureBox.height() + AppTheme::Hero::pictureBelow);
    auto *column = new QVBoxLayout(band);
    column->setContentsMargins(AppTheme::Padding::heroBand);
    column->setSpacing(0);

    auto *title = new QLabel(band);
    title->setObjectName(QStringLiteral("heroTitle"));
    title->setTextFormat(Qt::RichText);
    title->setText(QStringLiteral("<span style=\"color:%1\">Marlox </span><span style=\"color:%2\">Torvane</span>")
                       .arg(AppTheme::css(AppTheme::white), AppTheme::css(AppTheme::accent)));
    // The label's text is HTML with two coloured spans, so the plain name is given separately for
    // screen readers.
    title->setAccessibleName(QStringLiteral("Marlox Torvane"));
    title->setFont(AppTheme::uiFont(AppTheme::FontSize::heroTitle, AppTheme::Weight::extraBold));
    column->addWidget(title);
    column->addSpacing(AppTheme::Gap::small);
    auto *tagline = textLabel(QStringLiteral("Connect to Windows, macOS and Linux. Work Anywhere."),
                              AppTheme::uiFont(AppTheme::FontSize::larger), AppTheme::textSecondary, band);
    tagline->setWordWrap(true);
    column->addWidget(tagline);
    column->addSpacing(AppTheme::Gap::heroBadges);

    auto *badges = new QWidget(band);
    // A flow layout moves badges that do not fit onto a further line, so a narrow window does not
    // force the page wider than its viewport.
    auto *flow = new FlowLayout(badges, AppTheme::Gap::group, AppTheme::Gap::row);
    flow->addWidget(_buildFeatureBadge(badges, QStringLiteral("shield"), QStringLiteral("Secure"),
                                       QStringLiteral("End-to-End Encrypted")));
    flow->addWidget(
        _buildFeatureBadge(badges, QStringLiteral("bolt"), QStringLiteral("Fast"), QStringLiteral("Low Latency")));
    flow->addWidget(_buildFeatureBadge(badges, QStringLiteral("public"), QStringLiteral("Reliable"),
                                       QStringLiteral("Works Anywhere")));
    column->addWidget(badges);
    column->addStretch(1);
    return band;
}

// Makes one badge: an icon centred vertically beside a bold title with a small subtitle under it.
// The caller adds it to its own layout; the parent given here owns it.
QWidget *DesktopsSection::_buildFeatureBadge(QWidget *parent, const QString &icon, const QString &title,
                                             const QString &subtitle)
{
    auto *badge = new RoundedPanel(AppTheme::withOpacity(AppTheme::surface, AppTheme::Tint::glass),
                                   QColor::fromRgba(AppTheme::border), AppTheme::Radius::card, parent);
    badge->setObjectName(QStringLiteral("featureBadge"));
    auto *row = new QHBoxLayout(badge);
    row->setContentsMargins(AppTheme::Padding::featureBadge);
    row->setSpacing(AppTheme::Gap::row);
    row->addWidget(new IconView(icon, QColor::fromRgba(AppTheme::accent), AppTheme::IconSize::tile, badge), 0,
                   Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(AppTheme::Gap::hairline);
    texts->addWidget(
        textLabel(title, AppTheme::uiFont(AppTheme::FontSize::body, AppTheme::Weight::bold), AppTheme::white, badge));
    texts->addWidget(textLabel(subtitle, AppTheme::uiFont(AppTheme::FontSize::small), AppTheme::textSecondary, badge));
    row->addLayout(texts);
    return badge;
}

// Builds the card for this desktop's own ID. The ID label and the QR thumbnail are created empty
// and kept as members, because setDisplayDeskId fills them now and on later changes. The buttons
// hold no copy of the ID: their handlers read it when clicked, so they follow a change without
// being connected again.
QWidget *DesktopsSection::_buildIdCard()
{
    auto *idCard = new Card(_cardsArea, AppTheme::Radius::largeCard);
    idCard->setObjectName(QStringLiteral("idCard"));
    idCard->setAccessibleName(QStringLiteral("Your Marlox Torvane ID"));
    QVBoxLayout *column = idCard->content();
    column->setContentsMargins(AppTheme::Padding::idCard);

    auto *heading = new QHBoxLayout;
    heading->addWidget(textLabel(QStringLiteral("Your Marlox Torvane ID"),
                                 AppTheme::uiFont(AppTheme::FontSize::cardHeading, AppTheme::Weight::bold),
                                 AppTheme::white, idCard),
                       1);
    auto *viewQr = new QPushButton(Icons::icon(QStringLiteral("qr_code_2"), QColor::fromRgba(AppTheme::accent), 16),
                                   QStringLiteral("View QR"), idCard);
    viewQr->setObjectName(QStringLiteral("viewQrButton"));
    AppTheme::setVariant(viewQr, AppTheme::Variant::link);
    viewQr->setCursor(Qt::PointingHandCursor);
    viewQr->setFont(AppTheme::uiFont(AppTheme::FontSize::caption, AppTheme::Weight::semiBold));
    connect(viewQr, &QPushButton::clicked, this, [this] { _showQrShareDialog(); });
    heading->addWidget(viewQr);
    column->addLayout(heading);
    column->addSpacing(AppTheme::Gap::tight);
    column->addWidget(
        secondaryLine(QStringLiteral("Share ID or QR code to allow remote access to this device"), idCard));
    column->addSpacing(AppTheme::Gap::loose);

    // The ID in its box with the copy button, and the QR thumbnail beside it.
    auto *idRow = new QHBoxLayout;
    idRow->setSpacing(AppTheme::Gap::group);
    auto *idBox = new RoundedPanel(QColor::fromRgba(AppTheme::windowBackground), QColor::fromRgba(AppTheme::border),
                                   AppTheme::Radius::tile, idCard);
    idBox->setObjectName(QStringLiteral("deskIdBox"));
    idBox->setFixedHeight(AppTheme::Size::deskIdBox);
    auto *boxRow = new QHBoxLayout(idBox);
    boxRow->setContentsMargins(AppTheme::Padding::deskIdRow);
    boxRow->setSpacing(AppTheme::Gap::related);
    _deskIdLabel = new FittedLabel(AppTheme::monoFont(AppTheme::FontSize::deskId, AppTheme::Weight::bold),
                                   AppTheme::FontSize::deskId, AppTheme::deskIdSpacing, idBox);
    _deskIdLabel->setObjectName(QStringLiteral("deskIdLabel"));
    // The label takes the width that the copy button leaves, and the fixed height of the box keeps
    // the row steady whatever size the text is fitted to.
    boxRow->addWidget(_deskIdLabel, 1);
    auto *copy = new IconButton(QStringLiteral("content_copy"), QStringLiteral("Copy ID"), idBox);
    copy->setObjectName(QStringLiteral("copyIdButton"));
    connect(copy, &QToolButton::clicked, this, [this] { _copyDeskId(); });
    boxRow->addWidget(copy);
    idRow->addWidget(idBox, 1);

    auto *thumbnail = new QToolButton(idCard);
    thumbnail->setObjectName(QStringLiteral("qrThumbnail"));
    AppTheme::setVariant(thumbnail, AppTheme::Variant::tile);
    thumbnail->setFixedSize(AppTheme::Size::qrThumbnailTile, AppTheme::Size::qrThumbnailTile);
    thumbnail->setFocusPolicy(Qt::StrongFocus);
    thumbnail->setCursor(Qt::PointingHandCursor);
    thumbnail->setToolTip(QStringLiteral("Click to expand QR Code / Scan with Marlox Mobile App"));
    thumbnail->setAccessibleName(QStringLiteral("Show QR code"));
    thumbnail->setAccessibleDescription(thumbnail->toolTip());
    // The white tile is the code's border: 4 pixels on every side.
    _qrThumbnail = new QrView(QString(), thumbnail);
    _qrThumbnail->setObjectName(QStringLiteral("qrCode"));
    // The tool button has no layout for its child, so the code is placed by hand, offset by the
    // border from the top left. The button's fixed size has to stay equal to the code plus two
    // borders, or the margin around the code becomes uneven.
    _qrThumbnail->setGeometry(AppTheme::Qr::thumbnailBorder, AppTheme::Qr::thumbnailBorder, AppTheme::Qr::thumbnail,
                              AppTheme::Qr::thumbnail);
    // The code covers most of the button. Without this attribute it would be the widget under the
    // pointer, and the button would lose its hover and press handling there.
    _qrThumbnail->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(thumbnail, &QToolButton::clicked, this, [this] { _showQrShareDialog(); });
    idRow->addWidget(thumbnail, 0, Qt::AlignVCenter);
    column->addLayout(idRow);
    column->addSpacing(AppTheme::Gap::loose);

    auto *chips = new QWidget(idCard);
    auto *flow = new FlowLayout(chips, AppTheme::Gap::related, AppTheme::Gap::related);
    // Always ready: the pill does not follow the signaling connection.
    auto *status = new StatusChip(StatusChip::Look{}, chips);
    status->setObjectName(QStringLiteral("statusPill"));
    status->label()->setFont(AppTheme::uiFont(AppTheme::FontSize::caption, AppTheme::Weight::medium));
    status->setStatus(AppTheme::live, QStringLiteral("Ready for connections"));
    flow->addWidget(status);
    auto *download = new ChipButton(QStringLiteral("download"), QStringLiteral("Download QR"), chips);
    download->setObjectName(QStringLiteral("downloadQrButton"));
    connect(download, &QPushButton::clicked, this, [this] { _downloadQrCode(); });
    flow->addWidget(download);
    auto *share = new ChipButton(QStringLiteral("share"), QStringLiteral("Share"), chips);
    share->setObjectName(QStringLiteral("shareButton"));
    connect(share, &QPushButton::clicked, this, [this] { _shareQrLink(); });
    flow->addWidget(share);
    column->addWidget(chips);
    column->addSpacing(AppTheme::Gap::loose);

    column->addWidget(new Divider(idCard));
    column->addSpacing(AppTheme::Gap::related);

    auto *unattended = new RowButton(idCard);
    unattended->setObjectName(QStringLiteral("unattendedAccessButton"));
    unattended->setText(QStringLiteral("Unattended Access"));
    // The visible texts are separate child labels, so the button itself is given a name and a
    // description; a screen reader then meets one control with its purpose.
    unattended->setAccessibleName(QStringLiteral("Unattended Access"));
    unattended->setAccessibleDescription(QStringLiteral("Set a permanent password and configure access"));
    auto *row = new QHBoxLayout(unattended);
    row->setContentsMargins(AppTheme::Padding::settingsRowButton);
    row->setSpacing(AppTheme::Gap::group);
    row->addWidget(new IconBadge(QStringLiteral("settings"), QColor::fromRgba(AppTheme::textSecondary),
                                 AppTheme::IconSize::row, AppTheme::BadgeSize::settingsRow,
                                 IconBadge::Look{Qt::transparent, QColor::fromRgba(AppTheme::border)}, unattended));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(AppTheme::Gap::stacked);
    texts->addWidget(textLabel(QStringLiteral("Unattended Access"),
                               AppTheme::uiFont(AppTheme::FontSize::large, AppTheme::Weight::semiBold), AppTheme::white,
                               unattended));
    texts->addWidget(new ElidedLabel(QStringLiteral("Set a permanent password and configure access"),
                                     AppTheme::uiFont(AppTheme::FontSize::caption), AppTheme::textSecondary,
                                     unattended));
    row->addLayout(texts, 1);
    row->addWidget(new IconView(QStringLiteral("chevron_right"), QColor::fromRgba(AppTheme::textSecondary),
                                AppTheme::IconSize::medium, unattended));
    connect(unattended, &QAbstractButton::clicked, this, [this] { _showUnattendedAccessDialog(); });
    column->addWidget(unattended);
    column->addStretch(1);
    return idCard;
}

// Builds the card for calling another desk. It sets the members that the rest of the class relies
// on: the input, the protocol row with its layout, and the button group. The row and the group
// must be made before the loop, since _buildProtocolButton adds to both.
QWidget *DesktopsSection::_buildDialPanel()
{
    auto *panel = new Card(_cardsArea, AppTheme::Radius::largeCard);
    panel->setObjectName(QStringLiteral("dialPanel"));
    panel->setAccessibleName(QStringLiteral("Connect to Remote Device"));
    QVBoxLayout *column = panel->content();
    column->setContentsMargins(AppTheme::Padding::dialPanel);

    auto *heading = new QHBoxLayout;
    heading->addWidget(textLabel(QStringLiteral("Connect to Remote Device"),
                                 AppTheme::uiFont(AppTheme::FontSize::cardHeading, AppTheme::Weight::bold),
                                 AppTheme::white, panel),
                       1);
    auto *importQr = new ChipButton(QStringLiteral("qr_code_scanner"), QStringLiteral("Import QR"), panel);
    importQr->setObjectName(QStringLiteral("importQrButton"));
    connect(importQr, &QPushButton::clicked, this, [this] { _showImportQrDialog(); });
    heading->addWidget(importQr);
    column->addLayout(heading);
    column->addSpacing(AppTheme::Gap::tight);
    column->addWidget(
        secondaryLine(QStringLiteral("Enter Desk ID or import QR code to connect without typing"), panel));
    column->addSpacing(AppTheme::Gap::loose);

    auto *inputRow = new QHBoxLayout;
    inputRow->setSpacing(AppTheme::Gap::related);
    _idController = new QLineEdit(panel);
    // QLineEdit stops at 32767 characters by default and would silently cut a longer pasted text.
    _idController->setMaxLength(std::numeric_limits<int>::max()); // no length limit
    _idController->setObjectName(QStringLiteral("dialInput"));
    AppTheme::setVariant(_idController, AppTheme::Variant::inset);
    _idController->setPlaceholderText(QStringLiteral("Enter Desk ID or IP address"));
    _idController->setAccessibleName(QStringLiteral("Desk ID or IP address"));
    _idController->setMinimumHeight(AppTheme::Size::tallControl);
    _idController->setFont(AppTheme::uiFont(AppTheme::FontSize::large));
    // Enter in the input takes the same path as the Connect button: no overrides, so the typed
    // text and the selected protocol are used.
    connect(_idController, &QLineEdit::returnPressed, this, [this] { _handleConnect(); });
    inputRow->addWidget(_idController, 1);
    auto *scan =
        new IconButton(QStringLiteral("qr_code_scanner"), QStringLiteral("Import downloaded QR Code image"), panel);
    scan->setObjectName(QStringLiteral("scanQrButton"));
    AppTheme::setVariant(scan, AppTheme::Variant::square);
    scan->setFixedSize(AppTheme::Size::tallControl, AppTheme::Size::tallControl);
    connect(scan, &QToolButton::clicked, this, [this] { _showImportQrDialog(); });
    inputRow->addWidget(scan);
    auto *star = new IconButton(QStringLiteral("star_border"), QStringLiteral("Save to Favorites"), panel);
    star->setObjectName(QStringLiteral("saveFavoriteButton"));
    AppTheme::setVariant(star, AppTheme::Variant::square);
    star->setFixedSize(AppTheme::Size::tallControl, AppTheme::Size::tallControl);
    connect(star, &QToolButton::clicked, this, [this] { _saveToFavorites(); });
    inputRow->addWidget(star);
    column->addLayout(inputRow);
    column->addSpacing(AppTheme::Gap::loose);

    _protocolRow = new QWidget(panel);
    _protocolRow->setObjectName(QStringLiteral("protocolRow"));
    _protocolLayout = new QBoxLayout(QBoxLayout::LeftToRight, _protocolRow);
    _protocolLayout->setContentsMargins(0, 0, 0, 0);
    _protocolLayout->setSpacing(AppTheme::Gap::related);
    // The row is watched by itself because its width depends on the card, which can be half the
    // page or all of it. The same window width can therefore call for either arrangement of the
    // buttons.
    _protocolRow->installEventFilter(this);
    _protocolGroup = new QButtonGroup(this);
    _protocolGroup->setExclusive(true);
    // The loop index becomes the button's id in the group and its place in the row, so both follow
    // the order of SessionProtocols::all. Equal stretch gives the buttons equal widths, which
    // _updateProtocolLayout counts on.
    for (int i = 0; i < int(SessionProtocols::all.size()); ++i)
        _protocolLayout->addWidget(_buildProtocolButton(i), 1);
    // Follows the checked state, so that a screen reader's Toggle selects as a click does.
    connect(_protocolGroup, &QButtonGroup::idToggled, this, [this](int index, bool checked) {
        // Changing the choice in an exclusive group toggles two buttons. Going from 0 to 2 gives
        // (0, false), dropped by the first test, and (2, true), which is stored. The second test
        // drops the signal that _refresh causes when it checks the button already recorded as
        // selected, so the two do not call each other in a loop.
        if (!checked || index == _selectedProtocol)
            return;
        _selectedProtocol = index;
        _refresh();
    });
    column->addWidget(_protocolRow);
    column->addSpacing(AppTheme::Gap::block);

    auto *connectButton = new QPushButton(Icons::icon(QStringLiteral("near_me"), QColor::fromRgba(AppTheme::white), 18),
                                          QStringLiteral("Connect"), panel);
    connectButton->setObjectName(QStringLiteral("connectButton"));
    AppTheme::setVariant(connectButton, AppTheme::Variant::gradient);
    connectButton->setCursor(Qt::PointingHandCursor);
    connectButton->setFixedHeight(AppTheme::Size::connectButton);
    connectButton->setFont(AppTheme::uiFont(AppTheme::FontSize::large, AppTheme::Weight::bold));
    connect(connectButton, &QPushButton::clicked, this, [this] { _handleConnect(); });
    column->addWidget(connectButton);
    // Any height the card row gives beyond the content goes below the button, never between the choices
    // and the button.
    column->addStretch(1);
    return panel;
}

// The index must be a valid position in SessionProtocols::all; it is not checked here. The button
// is owned by the row, while the group and the list only refer to it.
QAbstractButton *DesktopsSection::_buildProtocolButton(int index)
{
    const SessionProtocol &protocol = SessionProtocols::all[index];
    auto *button = new ProtocolButton(protocol, _protocolRow);
    button->setObjectName(QStringLiteral("protocol:") + protocol.title);
    // The explicit id lets the number from idToggled be stored directly as _selectedProtocol and
    // used again with labelAt. Ids chosen by the group itself would be negative and match no
    // protocol.
    _protocolGroup->addButton(button, index);
    _protocolButtons.append(button);
    return button;
}

// Puts a new ID everywhere it is shown: the label and its accessible name in the displayed form,
// the thumbnail as a short deep link made from the digits.
void DesktopsSection::setDisplayDeskId(const QString &displayDeskId)
{
    // An unchanged ID needs no work, except the first time: the thumbnail starts with no text, so
    // the constructor's call goes through even if the ID equals the member's initial value.
    if (displayDeskId == _displayDeskId && !_qrThumbnail->text().isEmpty())
        return;
    _displayDeskId = displayDeskId;
    _deskIdLabel->setText(displayDeskId);
    _deskIdLabel->setAccessibleName(QStringLiteral("Desk ID ") + displayDeskId);
    // Tells the layout that the label's size hint may have changed with the new text.
    _deskIdLabel->updateGeometry();
    _qrThumbnail->setText(DeskLinks::shortDeepLink(_digitsDeskId()));
}

// Links and file names use the digits, while the label and the copy button use the displayed form.
// Deriving the digits on each call means there is no second stored ID to keep in step.
QString DesktopsSection::_digitsDeskId() const
{
    return DeskLinks::digitsForm(_displayDeskId);
}

// The single way into a session. An absent target means the text of the dial input, and an absent
// type means the label of the selected protocol; each falls back independently of the other.
void DesktopsSection::_handleConnect(std::optional<QString> overrideTarget, std::optional<QString> overrideType)
{
    // Trimming applies to a given target as well as to typed text, so " 123 " dials "123" and a
    // target of spaces alone counts as empty. That is the only check made here: any other text,
    // such as an IP address, goes to the dialog as it stands.
    const QString target = overrideTarget.value_or(_idController->text()).trimmed();
    if (target.isEmpty()) {
        Notice notice;
        notice.text = QStringLiteral("Please enter a 9-digit Marlox Desk ID to connect");
        notice.background = QColor::fromRgba(AppTheme::orange);
        notice.floating = true;
        notice.durationMs = 4000;
        NoticeHost::show(this, notice);
        return;
    }
    RemoteSessionDialog::open(this, SessionRequest{
                                        .targetName = QStringLiteral("Desk ") + target,
                                        .targetDeskId = target,
                                        .protocol = overrideType.value_or(SessionProtocols::labelAt(_selectedProtocol)),
                                    });
}

// Prepares a call without starting it: opening a link only fills the input, and the user still has
// to confirm. It replaces whatever was typed. Focus moves to the input, so Enter works as well as
// the button named in the notice.
void DesktopsSection::showDeskFromLink(const QString &deskId)
{
    const QString grouped = DeviceIdentity::formatDeskId(deskId);
    _idController->setText(grouped);
    _idController->setFocus(Qt::OtherFocusReason);
    Notice notice;
    notice.text = QStringLiteral("Desk %1 from a link is in the dial input. Press Connect to call it.").arg(grouped);
    NoticeHost::show(this, notice);
}

void DesktopsSection::_copyDeskId()
{
    // The grouped form, exactly as shown.
    if (!_writeClipboard(_displayDeskId)) {
        _showFailure(QStringLiteral("Could not copy the Desk ID: the clipboard is not available"));
        return;
    }
    Notice notice;
    notice.text = QStringLiteral("Marlox Desk ID copied!");
    NoticeHost::show(this, notice);
}

// Returns true only if the clipboard holds the text afterwards. The callers show their success
// notice on that result, so a user is not told that something was copied when it was not.
bool DesktopsSection::_writeClipboard(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    clipboard->setText(text);
    // Qt does not report a refused write; reading back tells whether the text arrived.
    return clipboard->text() == text;
}

// Gives failures one look, and 6 seconds on screen against 3 for a saved QR code, since the
// message carries a reason to read.
void DesktopsSection::_showFailure(const QString &text)
{
    Notice notice;
    notice.text = text;
    notice.background = QColor::fromRgba(AppTheme::danger);
    notice.icon = QStringLiteral("error_outline");
    notice.floating = true;
    notice.durationMs = 6000;
    NoticeHost::show(this, notice);
}

// Saves the trimmed input without dialling it and leaves the text in place. With an empty input
// the button does nothing and shows no notice.
void DesktopsSection::_saveToFavorites()
{
    const QString text = _idController->text().trimmed();
    if (text.isEmpty())
        return;
    _savedDevicesArea->addFavorite(text);
    Notice notice;
    notice.text = QStringLiteral("Added \"%1\" to Favorites!").arg(text);
    NoticeHost::show(this, notice);
}

bool DesktopsSection::eventFilter(QObject *watched, QEvent *event)
{
    // A widget already has its new size when its Resize event is delivered, so the layout methods
    // can read width() directly. The event is only observed: the base class's answer is returned,
    // and the watched widget still handles the resize itself.
    if (event->type() == QEvent::Resize) {
        if (watched == _scroll->viewport())
            _updateCardLayout();
        else if (watched == _protocolRow)
            _updateProtocolLayout();
    }
    return QWidget::eventFilter(watched, event);
}

// The width left for the cards between the page's side margins. A viewport of 900 pixels with
// margins of 24 on each side gives 852.
int DesktopsSection::availableWidth() const
{
    // The page keeps its scroll bar's room whether or not it scrolls, so this depends on the width alone.
    const QMargins margins = _scroll->widget()->layout()->contentsMargins();
    return _scroll->viewport()->width() - margins.left() - margins.right();
}

void DesktopsSection::_updateCardLayout()
{
    // The limit itself counts as wide enough: at exactly sideBySideWidth the cards stand in a row,
    // and one pixel less stacks them.
    const auto direction = availableWidth() >= sideBySideWidth ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (_cardsLayout->direction() != direction)
        _cardsLayout->setDirection(direction);
}

void DesktopsSection::_updateProtocolLayout()
{
    // Side by side while every title fits whole; otherwise one choice per line, title and subtitle on it.
    int widest = 0;
    // The largest left edge among the subtitles is handed to every button, so that when the
    // choices are stacked their subtitles start in one column, clear of the longest title.
    int subtitleLeft = 0;
    for (QAbstractButton *button : std::as_const(_protocolButtons)) {
        widest = qMax(widest, static_cast<ProtocolButton *>(button)->widthForWholeTitle());
        subtitleLeft = qMax(subtitleLeft, static_cast<ProtocolButton *>(button)->subtitleLeftAfterTitle());
    }
    const int count = int(_protocolButtons.size());
    // The buttons share the row equally, so each must be as wide as the neediest one; adding up
    // their separate widths would let the longest title be cut. With three buttons, a widest need
    // of 120 and a spacing of 8, the row must have 3 * 120 + 2 * 8 = 376 pixels; at 375 the
    // choices are stacked.
    const bool sideBySide = _protocolRow->width() >= count * widest + (count - 1) * _protocolLayout->spacing();
    const auto direction = sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (_protocolLayout->direction() != direction)
        _protocolLayout->setDirection(direction);
    // The buttons are told on each resize, not only when the direction changes, because they have
    // to draw themselves to match the arrangement from the first one on.
    for (QAbstractButton *button : std::as_const(_protocolButtons))
        static_cast<ProtocolButton *>(button)->setOneLine(!sideBySide, subtitleLeft);
}

// Brings the buttons in line with _selectedProtocol, which holds the choice. The constructor calls
// it to check the initial button; after a click that button is already checked and only the
// repaint remains. If the group has no button with that id, none is checked.
void DesktopsSection::_refresh()
{
    if (QAbstractButton *selected = _protocolGroup->button(_selectedProtocol); selected && !selected->isChecked())
        selected->setChecked(true);
    for (QAbstractButton *button : std::as_const(_protocolButtons))
        button->update();
}

// The dialog gets the displayed form of the ID. Its two requests run the same methods as the Share
// and Download QR chips on the card, so links, file names and notices are the same from either
// place.
void DesktopsSection::_showQrShareDialog()
{
    QrShareDialog *dialog = QrShareDialog::open(this, _displayDeskId);
    // The dialog has closed itself by the time these arrive.
    connect(dialog, &QrShareDialog::shareRequested, this, [this] { _shareQrLink(); });
    connect(dialog, &QrShareDialog::downloadRequested, this, [this] { _downloadQrCode(); });
}

void DesktopsSection::_showImportQrDialog()
{
    ImportQrDialog *dialog = ImportQrDialog::open(this);
    // The chosen ID replaces the text in the dial input and nothing is dialled, so the user can
    // still change the protocol or save the ID as a favourite first.
    connect(dialog, &ImportQrDialog::targetChosen, this, [this](const QString &id) {
        _idController->setText(id);
        _refresh();
    });
}

void DesktopsSection::_showUnattendedAccessDialog()
{
    UnattendedAccessDialog::open(this);
}

void DesktopsSection::_shareQrLink()
{
    // The host is a macro set for the build. It has to expand to a string literal, because
    // QStringLiteral makes its text at compile time.
    const QString link = DeskLinks::shareLink(_digitsDeskId(), QStringLiteral(MARLOX_PUBLIC_WEB_HOST));
    if (!_writeClipboard(link)) {
        _showFailure(QStringLiteral("Could not copy the connection link: the clipboard is not available"));
        return;
    }
    Notice notice;
    notice.text = QStringLiteral("Connection link copied: ") + link;
    notice.background = QColor::fromRgba(AppTheme::primary);
    notice.floating = true;
    NoticeHost::show(this, notice);
}

// Writes the QR code as an image into the Downloads folder under the user's home directory,
// without asking for a place. Each way it can fail ends in a red notice naming the folder or the
// path, and the success notice is reached only after the write has reported no error.
void DesktopsSection::_downloadQrCode()
{
    const QString folder = QDir::home().filePath(QStringLiteral("Downloads"));
    const QString name = DeskLinks::qrImageFileName(_digitsDeskId());
    // An empty name has to stop here: joined to the folder it would give the path of the folder
    // itself, and the image would be written to that.
    if (name.isEmpty()) {
        // Both values go into one arg call, which replaces the two markers in a single pass. With
        // chained calls, a "%2" inside the ID would be taken for a marker.
        _showFailure(QStringLiteral("QR Code not saved: the Desk ID \"%1\" does not make a file name in %2")
                         .arg(_displayDeskId, QDir::toNativeSeparators(folder)));
        return;
    }
    const QString path = QDir(folder).filePath(name);
    // The code of the dialog's QR code: the long deep link, which also names this desktop.
    const QString reason = QrImageFile::write(DeskLinks::longDeepLink(_digitsDeskId()), path);
    // The writer answers with the reason for a failure, so an empty string means that the image
    // was saved.
    if (!reason.isEmpty()) {
        _showFailure(QStringLiteral("QR Code not saved to %1: %2").arg(QDir::toNativeSeparators(path), reason));
        return;
    }
    Notice notice;
    notice.text = QStringLiteral("QR Code saved to ~/Downloads/") + name;
    notice.background = QColor::fromRgba(AppTheme::dialog);
    notice.textColor = QColor::fromRgba(AppTheme::white);
    notice.borderColor = QColor::fromRgba(AppTheme::live);
    notice.icon = QStringLiteral("check_circle");
    notice.iconColor = QColor::fromRgba(AppTheme::live);
    notice.floating = true;
    notice.durationMs = 3000;
    NoticeHost::show(this, notice);
}

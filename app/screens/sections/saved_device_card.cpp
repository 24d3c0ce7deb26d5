/*
 * Builds the card of one saved device and reports its button presses as signals, leaving dialing
 * and menus to the receiver. The constructor copies what it needs from the record, so the handlers
 * work from the stored name and a captured address. _buildAction() makes the three action buttons
 * and puts a resize filter on those with an icon; the filter calls _fitIcon(), which drops or
 * restores the icon as the width changes. The favourite state has no field of its own: the star's
 * hidden flag holds it.
 */
#include "saved_device_card.h"

#include "models/saved_device.h"
#include "models/session_protocol.h"
#include "theme/app_theme.h"
#include "widgets/elided_label.h"
#include "widgets/flow_layout.h"
#include "widgets/icon.h"
#include "widgets/icon_button.h"
#include "widgets/rounded_panel.h"
#include "widgets/status_chip.h"
#include "widgets/text_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVBoxLayout>

namespace {

// Dynamic property in which a button remembers its icon's name, needed because _fitIcon() clears
// the icon itself and must be able to bring it back.
constexpr char iconProperty[] = "actionIcon";
constexpr int iconSize = AppTheme::IconSize::text;

// A small grey chip: the operating system or the role.
QWidget *tagChip(const QString &text, QWidget *parent)
{
    auto *chip =
        new RoundedPanel(AppTheme::withOpacity(AppTheme::textSecondary, 0.12), QColor(), AppTheme::Radius::tag, parent);
    auto *row = new QHBoxLayout(chip);
    row->setContentsMargins(AppTheme::Padding::tagChip);
    row->addWidget(textLabel(text, AppTheme::uiFont(AppTheme::FontSize::small, AppTheme::Weight::medium),
                             AppTheme::textSecondary, chip));
    return chip;
}

} // namespace

SavedDeviceCard::SavedDeviceCard(const SavedDevice &device, QWidget *parent)
    : Card(parent)
    , _name(device.name)
{
    setObjectName(QStringLiteral("savedDevice:") + device.name);
    setAccessibleName(device.name);
    QVBoxLayout *column = content();
    column->setContentsMargins(AppTheme::Padding::savedDeviceCard);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(AppTheme::Gap::related);
    titleRow->addWidget(new IconView(device.icon, QColor::fromRgba(device.iconColor), AppTheme::IconSize::tile, this),
                        0, Qt::AlignVCenter);
    auto *name = new ElidedLabel(device.name, AppTheme::uiFont(AppTheme::FontSize::larger, AppTheme::Weight::bold),
                                 AppTheme::white, this);
    name->setObjectName(QStringLiteral("deviceName"));
    // The stretch hands the name the free width, which pushes the star and the "more" button to
    // the right edge; a long name is shortened rather than widening the card.
    titleRow->addWidget(name, 1);
    _star = new IconView(QStringLiteral("star"), QColor::fromRgba(AppTheme::amber), AppTheme::IconSize::row, this);
    _star->setObjectName(QStringLiteral("favoriteStar"));
    // Heard as part of the card, so a screen reader learns which devices are favourites.
    _star->setAccessibleName(QStringLiteral("Favorite"));
    // Hidden explicitly, so a new card counts as not favourite until setFavorite(true).
    _star->hide();
    titleRow->addWidget(_star, 0, Qt::AlignVCenter);
    auto *more =
        new IconButton(QStringLiteral("more_vert"), QStringLiteral("More options for ") + device.name, this, 18);
    more->setObjectName(QStringLiteral("moreButton"));
    connect(more, &QToolButton::clicked, this, [this] { emit optionsRequested(_name); });
    titleRow->addWidget(more, 0, Qt::AlignVCenter);
    column->addLayout(titleRow);
    column->addSpacing(AppTheme::Gap::tight);

    // Without frame, padding or a height of its own the chip reads as a plain status line in the
    // column.
    StatusChip::Look look;
    look.framed = false;
    look.padding = {0, 0, 0, 0};
    look.height = 0;
    auto *status = new StatusChip(look, this);
    status->setObjectName(QStringLiteral("deviceStatus"));
    status->label()->setFont(AppTheme::uiFont(AppTheme::FontSize::caption, AppTheme::Weight::medium));
    status->setStatus(AppTheme::live, device.statusText);
    column->addWidget(status);
    column->addSpacing(AppTheme::Gap::row);

    auto *details = new QWidget(this);
    auto *flow = new FlowLayout(details, AppTheme::Gap::small, AppTheme::Gap::small);
    flow->setCentreRows(true);
    // A device without an address gets no label at all, so the flow starts with the tags and keeps
    // no gap for it.
    if (!device.ip.isEmpty()) {
        auto *ip =
            textLabel(device.ip, AppTheme::monoFont(AppTheme::FontSize::small), AppTheme::textSecondary, details);
        ip->setObjectName(QStringLiteral("deviceAddress"));
        flow->addWidget(ip);
    }
    flow->addWidget(tagChip(device.tag1, details));
    flow->addWidget(tagChip(device.tag2, details));
    column->addWidget(details);
    column->addSpacing(AppTheme::Gap::group);
    // A card taller than its content (a neighbour in the row wraps its tags) keeps its actions at the bottom.
    column->addStretch(1);

    using namespace SessionProtocols;
    // SSH and Files reach the machine by its address, Connect by its name.
    const QString address = device.ip.isEmpty() ? device.name : device.ip;
    auto *actions = new QHBoxLayout;
    actions->setSpacing(AppTheme::Gap::actions);
    QPushButton *connectButton =
        _buildAction(QStringLiteral("Connect"), QStringLiteral("Connect"), QStringLiteral("desktop_windows"));
    AppTheme::setVariant(connectButton, AppTheme::Variant::primary);
    // Connect sends the device's name even where an address is known. The protocol travels as its
    // label, taken from the shared table by index.
    connect(connectButton, &QPushButton::clicked, this,
            [this] { emit connectRequested(_name, all[RemoteDesktop].label); });
    QPushButton *ssh = _buildAction(QStringLiteral(">_ SSH"), QStringLiteral("SSH"), QString());
    AppTheme::setVariant(ssh, AppTheme::Variant::outline);
    // The address is a local of the constructor, so it has to be captured by value; the click
    // comes long after the constructor has returned.
    connect(ssh, &QPushButton::clicked, this,
            [this, address] { emit connectRequested(address, all[SshTerminal].label); });
    QPushButton *files =
        _buildAction(QStringLiteral("Files"), QStringLiteral("Files"), QStringLiteral("insert_drive_file"));
    connect(files, &QPushButton::clicked, this,
            [this, address] { emit connectRequested(address, all[SftpFileTransfer].label); });
    // The stretches split the width 5 : 4 : 4: with 130 pixels to share after the gaps, the
    // buttons get 50, 40 and 40. This works because _buildAction() makes the buttons ignore their
    // own width hints.
    actions->addWidget(connectButton, 5);
    actions->addWidget(ssh, 4);
    actions->addWidget(files, 4);
    column->addLayout(actions);
}

// Makes one action button. The shown text and the action's name are separate because the text may
// carry decoration: ">_ SSH" is shown, while "SSH" gives the object name "sshAction" and the
// spoken name. Relies on _name being set already. An empty icon means no icon and no resize
// filter.
QPushButton *SavedDeviceCard::_buildAction(const QString &text, const QString &action, const QString &icon)
{
    auto *button = new QPushButton(text, this);
    button->setObjectName(action.toLower() + QStringLiteral("Action"));
    // Named by what it does and to which device: "Connect Office-PC".
    button->setAccessibleName(action + QLatin1Char(' ') + _name);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(AppTheme::uiFont(AppTheme::FontSize::caption, AppTheme::Weight::semiBold));
    button->setFixedHeight(AppTheme::Size::cardButton);
    // The widths keep their ratio whatever the labels need; a label that does not fit is cut, never the row.
    button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    AppTheme::setDensity(button, AppTheme::Density::narrow);
    if (!icon.isEmpty()) {
        button->setProperty(iconProperty, icon);
        Icons::setLeadingIcon(button, icon, QColor::fromRgba(AppTheme::white), iconSize);
        button->installEventFilter(this);
    }
    return button;
}

// Refits a button's icon whenever the button is resized, the first layout included. The cast holds
// because _buildAction() installs this filter on push buttons alone; a filter put on another kind
// of widget would need a check here. The event is passed on, so the button still handles its own
// resize.
bool SavedDeviceCard::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize)
        _fitIcon(static_cast<QPushButton *>(watched));
    return Card::eventFilter(watched, event);
}

void SavedDeviceCard::_fitIcon(QPushButton *button)
{
    // In a narrow card (four columns at their narrowest) the label matters more than its decoration.
    // The room is what the style leaves inside its edge and padding, so it follows the sheet.
    QStyleOptionButton option;
    // Copies the button's present state and size into the option, so the style measures the button
    // as it is now.
    option.initFrom(button);
    const int room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
    // Label, icon and gap must fit together: a 40-pixel label with an icon of 14 and a gap of 6
    // would need 60 pixels. The label's width is measured from the text, not from the size hint,
    // so the answer does not depend on whether the icon is currently shown.
    const bool fits =
        room >= button->fontMetrics().horizontalAdvance(button->text()) + iconSize + Icons::leadingIconGap;
    // The right side means "has an icon now". When that already matches, nothing is set, so
    // dragging a window edge does not rebuild the icon at each step.
    if (fits == !button->icon().isNull())
        return;
    if (fits)
        Icons::setLeadingIcon(button, button->property(iconProperty).toString(), QColor::fromRgba(AppTheme::white),
                              iconSize);
    else
        button->setIcon(QIcon());
}

void SavedDeviceCard::setFavorite(bool favorite)
{
    _star->setVisible(favorite);
}

// Reads the star's own hidden flag rather than isVisible(), which would also be false while the
// card is filtered out or its window is not yet shown.
bool SavedDeviceCard::isFavorite() const
{
    return !_star->isHidden();
}

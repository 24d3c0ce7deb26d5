/*
 * Builds a scrolling page of three cards and drives its changing parts from a few member variables
 * through a single `_refresh`. Connection reports, the preference switches and both ends of a save
 * each change their variable first and then call it. A save reads the two fields, hands host and
 * port to the identity and to the signaling service, starts the connection and shows a busy button
 * until a timer ends that form with a notice. The widgets `_refresh` writes to are created by the
 * three card builders, so these have to run before its first call.
 */
#include "settings_section.h"

#include "rules/port_parser.h"
#include "services/device_identity.h"
#include "services/signaling_service.h"
#include "theme/app_theme.h"
#include "widgets/card.h"
#include "widgets/divider.h"
#include "widgets/elided_label.h"
#include "widgets/flow_layout.h"
#include "widgets/icon.h"
#include "widgets/notice_host.h"
#include "widgets/rounded_panel.h"
#include "widgets/scroll_page.h"
#include "widgets/spinner.h"
#include "widgets/status_chip.h"
#include "widgets/text_label.h"
#include "widgets/toggle_switch.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Wrapping lets the long sentences follow the page's width instead of forcing it wider.
QLabel *mutedLabel(const QString &text, int pixelSize, QWidget *parent)
{
    QLabel *label = textLabel(text, AppTheme::uiFont(pixelSize), AppTheme::textSecondary, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

SettingsSection::SettingsSection(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("settingsSection"));

    // The fields start from what the identity file holds now.
    DeviceIdentity &identity = DeviceIdentity::instance();
    // Has to come before the getters below, which fill the fields.
    identity.load();
    // Both fields are made here, ahead of the cards, because `_buildServerCard` only styles and
    // places them. Their parent is the section until `addField` moves them into their boxes.
    _hostController = new QLineEdit(identity.signalHost(), this);
    _portController = new QLineEdit(QString::number(identity.signalPort()), this);

    auto *scroll = new ScrollPage(this);
    scroll->setObjectName(QStringLiteral("settingsScroll"));

    auto *page = new QWidget(scroll);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(AppTheme::Padding::settingsPage);
    column->setSpacing(0);

    auto *title =
        textLabel(QStringLiteral("Client Settings"),
                  AppTheme::uiFont(AppTheme::FontSize::pageTitle, AppTheme::Weight::bold), AppTheme::white, page);
    column->addWidget(title);
    column->addSpacing(AppTheme::Gap::small);
    column->addWidget(mutedLabel(
        QStringLiteral("Configure device identity, signaling server, and network routing for multi-machine testing"),
        AppTheme::FontSize::large, page));
    column->addSpacing(AppTheme::Gap::page);
    column->addWidget(_buildIdentityCard());
    column->addSpacing(AppTheme::Gap::section);
    column->addWidget(_buildServerCard());
    column->addSpacing(AppTheme::Gap::section);
    column->addWidget(_buildPreferencesCard());
    column->addStretch(1);
    scroll->setWidget(page);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    // The chip starts from the flag as it is now and then follows every reported change.
    SignalingService &signaling = SignalingService::instance();
    _chipConnected = signaling.isConnected();
    // Subscribed after the cards are built, as a report runs `_refresh` and so touches the label,
    // chip, button and switches. The handle is kept for the destructor.
    _connectionSubscription = signaling.onConnectionChanged(this, [this](bool connected) {
        _chipConnected = connected;
        _refresh();
    });

    // Gives the desk ID, chip and button their first contents and sets the switches; the builders
    // leave all of these unset.
    _refresh();
}

// Ends the subscription while the object is still whole, so a later report cannot run the lambda
// on a section that is partly destroyed.
SettingsSection::~SettingsSection()
{
    QObject::disconnect(_connectionSubscription);
}

QWidget *SettingsSection::_buildIdentityCard()
{
    auto *card =
        new Card({.title = QStringLiteral("This Machine Identity"), .icon = QStringLiteral("fingerprint")}, this);
    QVBoxLayout *layout = card->content();
    layout->addSpacing(AppTheme::Gap::wide);

    // The chip goes beside the ID while there is room, and below it when the window is narrow.
    auto *rowHolder = new QWidget(card);
    auto *row = new FlowLayout(rowHolder, AppTheme::Gap::block, AppTheme::Gap::group);
    row->setCentreRows(true);

    auto *deskIdBox = new RoundedPanel(QColor::fromRgba(AppTheme::sessionBody), QColor::fromRgba(AppTheme::border),
                                       AppTheme::Radius::tile, rowHolder);
    deskIdBox->setObjectName(QStringLiteral("deskIdBox"));
    auto *boxLayout = new QHBoxLayout(deskIdBox);
    boxLayout->setContentsMargins(AppTheme::Padding::deskIdBox);
    QFont deskIdFont = AppTheme::monoFont(AppTheme::FontSize::deskIdCompact, AppTheme::Weight::bold);
    deskIdFont.setLetterSpacing(QFont::AbsoluteSpacing, AppTheme::settingsDeskIdSpacing);
    // Created empty: `_refresh` writes the formatted ID and the matching accessible name.
    _deskIdLabel = textLabel(QString(), deskIdFont, AppTheme::accent, deskIdBox);
    _deskIdLabel->setObjectName(QStringLiteral("deskId"));
    // Lets the user mark the ID with the mouse and copy it.
    _deskIdLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    boxLayout->addWidget(_deskIdLabel);
    row->addWidget(deskIdBox);

    _statusChip = new StatusChip({.edgeOpacity = AppTheme::Tint::strongEdge,
                                  .padding = AppTheme::Chip::connectionPadding,
                                  .spacing = AppTheme::Gap::related,
                                  .height = 0},
                                 rowHolder);
    _statusChip->setObjectName(QStringLiteral("statusChip"));
    _statusChip->label()->setObjectName(QStringLiteral("statusChipText"));
    _statusChip->label()->setFont(AppTheme::uiFont(AppTheme::FontSize::body, AppTheme::Weight::semiBold));
    row->addWidget(_statusChip);
    layout->addWidget(rowHolder);
    return card;
}

QWidget *SettingsSection::_buildServerCard()
{
    auto *card =
        new Card({.title = QStringLiteral("Signaling Server Connection"), .icon = QStringLiteral("hub")}, this);
    QVBoxLayout *layout = card->content();
    layout->addSpacing(AppTheme::Gap::row);
    layout->addWidget(mutedLabel(QStringLiteral("To connect 2 different physical machines on the same Wi-Fi/LAN, "
                                                "enter the host machine's IP address (e.g. 192.168.100.200) below."),
                                 AppTheme::FontSize::body, card));
    layout->addSpacing(AppTheme::Gap::wide);

    // Host takes three quarters of the row and Port one quarter, whatever their contents.
    auto *fields = new QHBoxLayout;
    fields->setSpacing(AppTheme::Gap::block);
    // Captures by reference, which holds because it is called only within this method.
    const auto addField = [&](QLineEdit *field, const QString &label, const QString &name, int stretch) {
        auto *box = new QWidget(card);
        // Ignored drops the box's own width hint, leaving the stretch factors to decide: of 400
        // pixels left after the spacing, 300 go to the host and 100 to the port.
        box->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        auto *boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(0, 0, 0, 0);
        boxLayout->setSpacing(AppTheme::Gap::small);
        QLabel *caption = textLabel(label, AppTheme::uiFont(AppTheme::FontSize::caption, AppTheme::Weight::medium),
                                    AppTheme::textSecondary, box);
        caption->setBuddy(field);
        // Moves the field out of the section into its box, which owns it from here on.
        field->setParent(box);
        field->setObjectName(name);
        field->setAccessibleName(label);
        field->setFont(AppTheme::monoFont(AppTheme::FontSize::large));
        field->setMinimumHeight(AppTheme::Size::field);
        field->setMinimumWidth(0);
        boxLayout->addWidget(caption);
        boxLayout->addWidget(field);
        fields->addWidget(box, stretch);
    };
    addField(_hostController, QStringLiteral("Signaling Host / IP"), QStringLiteral("signalHost"), 3);
    addField(_portController, QStringLiteral("Port"), QStringLiteral("signalPort"), 1);
    layout->addLayout(fields);
    layout->addSpacing(AppTheme::Gap::section);

    _saveButton = new QPushButton(card);
    _saveButton->setObjectName(QStringLiteral("saveAndReconnect"));
    _saveButton->setAutoDefault(false);
    _saveButton->setDefault(false);
    _saveButton->setCursor(Qt::PointingHandCursor);
    _saveButton->setFont(AppTheme::uiFont(AppTheme::FontSize::large, AppTheme::Weight::semiBold));
    _saveButton->setIconSize(QSize(AppTheme::IconSize::row, AppTheme::IconSize::row));
    _saveButton->setMinimumSize(AppTheme::Size::saveButtonWidth, AppTheme::Size::largeButton);
    AppTheme::setVariant(_saveButton, AppTheme::Variant::primary);
    // The busy form's turning ring, shown as the button's icon.
    _spinner = new Spinner({.diameter = 16,
                            .penWidth = 2,
                            .colour = QColor::fromRgba(AppTheme::white),
                            .arcDegrees = 270,
                            .track = false,
                            .stepMs = 40,
                            .stepDegrees = 24},
                           _saveButton);
    // The ring itself stays hidden; only the pictures it yields through `icon()` are seen, on the
    // button.
    _spinner->hide();
    // Each step hands the button a new picture. At 24 degrees per 40 ms a full turn takes 15
    // steps, or 600 ms, the same as `reconnectingDelayMs`.
    connect(_spinner, &Spinner::advanced, this, [this] { _saveButton->setIcon(_spinner->icon()); });
    connect(_saveButton, &QPushButton::clicked, this, &SettingsSection::_saveAndReconnect);
    layout->addWidget(_saveButton, 0, Qt::AlignLeft);
    return card;
}

QWidget *SettingsSection::_buildPreferencesCard()
{
    auto *card = new Card({.title = QStringLiteral("Preferences")}, this);
    QVBoxLayout *layout = card->content();
    layout->addSpacing(AppTheme::Gap::related);

    // The pointer to member lets one lambda serve all three flags: each row is told which bool it
    // writes.
    const auto addRow = [&](const QString &title, const QString &subtitle, bool SettingsSection::*field,
                            bool withDivider) -> ToggleSwitch * {
        // The divider goes above its row, so the first row passes false and no line appears under
        // the card's title.
        if (withDivider)
            layout->addWidget(new Divider(card));
        auto *row = new ToggleSwitchRow(title, subtitle, card);
        ToggleSwitch *toggle = row->toggle();
        // `field` is captured by value, as the parameter is gone by the time a switch is used. A
        // toggle stores the new value before `_refresh` writes the flags back to the switches,
        // otherwise the refresh would undo the click.
        connect(toggle, &QAbstractButton::toggled, this, [this, field](bool on) {
            this->*field = on;
            _refresh();
        });
        layout->addWidget(row);
        return toggle;
    };
    _startAtLoginSwitch = addRow(QStringLiteral("Start Marlox at system login"),
                                 QStringLiteral("Ensure computer is reachable for remote access after reboot"),
                                 &SettingsSection::_startAtLogin, false);
    _keepInTraySwitch = addRow(QStringLiteral("Keep running in system tray / menu bar"), QString(),
                               &SettingsSection::_keepInTray, true);
    _preferDirectP2pSwitch = addRow(QStringLiteral("Prefer direct WebRTC P2P (bypass relay)"), QString(),
                                    &SettingsSection::_preferDirectP2p, true);
    return card;
}

// Runs one save from click to timer. Host and port are read once and travel with the timer, so the
// notice names the values that were saved even if the fields are edited meanwhile.
void SettingsSection::_saveAndReconnect()
{
    // Keeps a second save from starting a second timer while the first is pending.
    if (_isReconnecting)
        return;
    const QString host = _hostController->text().trimmed();
    const qint64 port = PortParser::parsePort(_portController->text());

    // Must be read before `_refresh`, which disables the button and thereby takes its focus away.
    _refocusSaveButton = _saveButton->hasFocus();
    _isReconnecting = true;
    _refresh();

    DeviceIdentity &identity = DeviceIdentity::instance();
    identity.updateSignalServer(host, port);
    SignalingService &signaling = SignalingService::instance();
    // `connect()` takes no arguments, so the desk ID, host and port have to be handed over first.
    signaling.configure(identity.deskId(), host, port);
    signaling.connect();

    // The busy form and the notice do not wait for the new connection; only the chip reports on it.
    // The section is the timer's context, so a section that has gone never runs the rest.
    QTimer::singleShot(reconnectingDelayMs, this, [this, host, port] { _finishReconnecting(host, port); });
}

// Reached only through the timer of `_saveAndReconnect`. The flag is cleared before the refresh so
// that the button is enabled again by the time it is given the focus; a disabled widget does not
// accept it.
void SettingsSection::_finishReconnecting(const QString &host, qint64 port)
{
    _isReconnecting = false;
    _refresh();
    // Disabling the button moved the keyboard focus on; give it back to a keyboard user who saved.
    if (_refocusSaveButton && isVisible())
        _saveButton->setFocus(Qt::OtherFocusReason);
    // Cleared even when the section was hidden and the focus was not given back, so the request
    // does not outlive this save.
    _refocusSaveButton = false;

    Notice notice;
    notice.text =
        QStringLiteral("Signaling server updated to %1:%2 (Reconnecting...)").arg(host, QString::number(port));
    notice.background = QColor::fromRgba(AppTheme::dialog);
    notice.floating = true;
    notice.icon = QStringLiteral("check_circle");
    notice.iconColor = QColor::fromRgba(AppTheme::acceptGreen);
    // A factor of 220 divides the colour's brightness by 2.2, giving the border a darker shade of
    // the icon's green.
    notice.borderColor = QColor::fromRgba(AppTheme::acceptGreen).darker(220);
    notice.durationMs = 4000;
    NoticeHost::show(this, notice);
}

// Writes everything from the current state and may be called at any time after construction, also
// in the middle of a save.
void SettingsSection::_refresh()
{
    // Read anew on each call, so the label follows the identity without a copy kept here.
    const QString deskId = DeviceIdentity::instance().formattedDeskId();
    _deskIdLabel->setText(deskId);
    _deskIdLabel->setAccessibleName(QStringLiteral("Desk ID ") + deskId);

    // The same words go to the chip and to its accessible name, so the state is not told by colour
    // alone.
    const QString chipText =
        _chipConnected ? QStringLiteral("Online & Registered") : QStringLiteral("Connecting to Signal...");
    _statusChip->setStatus(_chipConnected ? AppTheme::live : AppTheme::orange, chipText);
    _statusChip->setAccessibleName(QStringLiteral("Signaling status: ") + chipText);

    // The label's ampersand is doubled: a single one would mark a keyboard mnemonic.
    if (_isReconnecting) {
        _saveButton->setText(QStringLiteral("Reconnecting..."));
        // A connection report can arrive during the busy form and lead here again; the check keeps
        // the ring turning instead of starting it over.
        if (!_spinner->isRunning()) {
            _spinner->setRunning(true);
            // Replaces the resting icon at once, without waiting for the ring's first step.
            _saveButton->setIcon(_spinner->icon());
        }
    } else {
        // Stopped before the resting icon is set, as a further step would paint the ring over it.
        _spinner->setRunning(false);
        _saveButton->setText(QStringLiteral("Save && Reconnect"));
        _saveButton->setIcon(Icons::icon(QStringLiteral("sync"), QColor::fromRgba(AppTheme::white), 18));
    }
    // Follows the flag in both directions, so the busy form also blocks clicks and the keyboard.
    _saveButton->setEnabled(!_isReconnecting);

    // `setChecked` emits `toggled` only on a change. When it does, the handler stores the value
    // the flag already has and calls `_refresh` once more; that inner call finds this switch
    // already set, so the recursion ends.
    _startAtLoginSwitch->setChecked(_startAtLogin);
    _keepInTraySwitch->setChecked(_keepInTray);
    _preferDirectP2pSwitch->setChecked(_preferDirectP2p);
}

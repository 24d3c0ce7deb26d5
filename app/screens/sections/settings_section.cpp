#include "settings_section.h"

#include "rules/port_parser.h"
#include "services/device_identity.h"
#include "services/signaling_service.h"
#include "theme/app_theme.h"
#include "widgets/icon.h"
#include "widgets/notice_host.h"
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

constexpr int spinnerSize = 16;
constexpr int spinnerStepMs = 40;
constexpr int spinnerStepDegrees = 24;

QFrame *makeCard(const QString &name, QWidget *parent)
{
    auto *card = new QFrame(parent);
    card->setObjectName(QStringLiteral("card"));
    card->setAccessibleName(name);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(24, 22, 24, 22);
    layout->setSpacing(0);
    return card;
}

QWidget *cardHeading(const QString &icon, const QString &text, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(new IconView(icon, QColor::fromRgba(AppTheme::accent), 22, row));
    auto *label = new QLabel(text, row);
    label->setTextFormat(Qt::PlainText);
    label->setFont(AppTheme::uiFont(16, QFont::DemiBold));
    layout->addWidget(label, 1);
    return row;
}

QLabel *mutedLabel(const QString &text, int pixelSize, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(AppTheme::uiFont(pixelSize));
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::css(AppTheme::textSecondary)));
    return label;
}

// One frame of the busy button's ring: three quarters of a circle, turned by `angle` degrees.
QIcon spinnerFrame(int angle)
{
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0}) {
        QPixmap pm(QSize(spinnerSize, spinnerSize) * ratio);
        pm.setDevicePixelRatio(ratio);
        pm.fill(Qt::transparent);
        QPainter painter(&pm);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
        const QRectF ring(2, 2, spinnerSize - 4, spinnerSize - 4);
        painter.drawArc(ring, -angle * 16, 270 * 16);
        painter.end();
        // The button is disabled while the ring turns; keep the ring white rather than greyed.
        icon.addPixmap(pm, QIcon::Normal);
        icon.addPixmap(pm, QIcon::Disabled);
    }
    return icon;
}

} // namespace

SettingsSection::SettingsSection(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("settingsSection"));

    // The fields start from what the identity file holds now.
    DeviceIdentity &identity = DeviceIdentity::instance();
    identity.load();
    _hostController = new QLineEdit(identity.signalHost(), this);
    _portController = new QLineEdit(QString::number(identity.signalPort()), this);

    _spinnerTimer = new QTimer(this);
    _spinnerTimer->setInterval(spinnerStepMs);
    connect(_spinnerTimer, &QTimer::timeout, this, &SettingsSection::_advanceSpinner);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("settingsScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto *page = new QWidget(scroll);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(32, 28, 32, 32);
    column->setSpacing(0);

    auto *title = new QLabel(QStringLiteral("Client Settings"), page);
    title->setFont(AppTheme::uiFont(24, QFont::Bold));
    column->addWidget(title);
    column->addSpacing(6);
    column->addWidget(mutedLabel(
        QStringLiteral("Configure device identity, signaling server, and network routing for multi-machine testing"),
        14, page));
    column->addSpacing(24);
    column->addWidget(_buildIdentityCard());
    column->addSpacing(20);
    column->addWidget(_buildServerCard());
    column->addSpacing(20);
    column->addWidget(_buildPreferencesCard());
    column->addStretch(1);
    scroll->setWidget(page);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    // The chip starts from the flag as it is now and then follows every reported change.
    SignalingService &signaling = SignalingService::instance();
    _chipConnected = signaling.isConnected();
    _connectionSubscription = signaling.onConnectionChanged(this, [this](bool connected) {
        _chipConnected = connected;
        _refresh();
    });

    _refresh();
}

SettingsSection::~SettingsSection()
{
    QObject::disconnect(_connectionSubscription);
}

QWidget *SettingsSection::_buildIdentityCard()
{
    QFrame *card = makeCard(QStringLiteral("This Machine Identity"), this);
    auto *layout = static_cast<QVBoxLayout *>(card->layout());
    layout->addWidget(cardHeading(QStringLiteral("fingerprint"), QStringLiteral("This Machine Identity"), card));
    layout->addSpacing(18);

    auto *row = new QHBoxLayout;
    row->setSpacing(16);

    auto *deskIdBox = new QFrame(card);
    deskIdBox->setObjectName(QStringLiteral("deskIdBox"));
    deskIdBox->setStyleSheet(QStringLiteral("#deskIdBox { background: %1; border: 1px solid %2; border-radius: 10px; }")
                                 .arg(AppTheme::css(AppTheme::sessionBody), AppTheme::css(AppTheme::border)));
    auto *boxLayout = new QHBoxLayout(deskIdBox);
    boxLayout->setContentsMargins(20, 12, 20, 12);
    _deskIdLabel = new QLabel(deskIdBox);
    _deskIdLabel->setTextFormat(Qt::PlainText);
    _deskIdLabel->setObjectName(QStringLiteral("deskId"));
    QFont deskIdFont = AppTheme::monoFont(28, QFont::Bold);
    deskIdFont.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    _deskIdLabel->setFont(deskIdFont);
    _deskIdLabel->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::css(AppTheme::accent)));
    _deskIdLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    boxLayout->addWidget(_deskIdLabel);
    row->addWidget(deskIdBox, 0, Qt::AlignVCenter);

    _statusChip = new QFrame(card);
    _statusChip->setObjectName(QStringLiteral("statusChip"));
    auto *chipLayout = new QHBoxLayout(_statusChip);
    chipLayout->setContentsMargins(12, 6, 14, 6);
    chipLayout->setSpacing(8);
    _statusDot = new QWidget(_statusChip);
    _statusDot->setFixedSize(8, 8);
    _statusText = new QLabel(_statusChip);
    _statusText->setTextFormat(Qt::PlainText);
    _statusText->setObjectName(QStringLiteral("statusChipText"));
    _statusText->setFont(AppTheme::uiFont(13, QFont::DemiBold));
    chipLayout->addWidget(_statusDot, 0, Qt::AlignVCenter);
    chipLayout->addWidget(_statusText);
    row->addWidget(_statusChip, 0, Qt::AlignVCenter);
    row->addStretch(1);

    layout->addLayout(row);
    return card;
}

QWidget *SettingsSection::_buildServerCard()
{
    QFrame *card = makeCard(QStringLiteral("Signaling Server Connection"), this);
    auto *layout = static_cast<QVBoxLayout *>(card->layout());
    layout->addWidget(cardHeading(QStringLiteral("hub"), QStringLiteral("Signaling Server Connection"), card));
    layout->addSpacing(10);
    layout->addWidget(mutedLabel(QStringLiteral("To connect 2 different physical machines on the same Wi-Fi/LAN, "
                                                "enter the host machine's IP address (e.g. 192.168.100.200) below."),
                                 13, card));
    layout->addSpacing(18);

    // Host takes three quarters of the row and Port one quarter, whatever their contents.
    auto *fields = new QHBoxLayout;
    fields->setSpacing(16);
    const auto addField = [&](QLineEdit *field, const QString &label, const QString &name, int stretch) {
        auto *box = new QWidget(card);
        box->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        auto *boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(0, 0, 0, 0);
        boxLayout->setSpacing(6);
        auto *caption = new QLabel(label, box);
        caption->setTextFormat(Qt::PlainText);
        caption->setFont(AppTheme::uiFont(12, QFont::Medium));
        caption->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::css(AppTheme::textSecondary)));
        caption->setBuddy(field);
        field->setParent(box);
        field->setObjectName(name);
        field->setAccessibleName(label);
        field->setFont(AppTheme::monoFont(14));
        field->setMinimumHeight(38);
        field->setMinimumWidth(0);
        boxLayout->addWidget(caption);
        boxLayout->addWidget(field);
        fields->addWidget(box, stretch);
    };
    addField(_hostController, QStringLiteral("Signaling Host / IP"), QStringLiteral("signalHost"), 3);
    addField(_portController, QStringLiteral("Port"), QStringLiteral("signalPort"), 1);
    layout->addLayout(fields);
    layout->addSpacing(20);

    _saveButton = new QPushButton(card);
    _saveButton->setObjectName(QStringLiteral("saveAndReconnect"));
    _saveButton->setAutoDefault(false);
    _saveButton->setDefault(false);
    _saveButton->setCursor(Qt::PointingHandCursor);
    _saveButton->setFont(AppTheme::uiFont(14, QFont::DemiBold));
    _saveButton->setIconSize(QSize(18, 18));
    _saveButton->setMinimumSize(200, 42);
    _saveButton->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid %1; color: white; "
                                              "padding: 8px 20px; }"
                                              "QPushButton:hover { background: %2; }"
                                              "QPushButton:focus { border: 2px solid %3; }"
                                              "QPushButton:disabled { background: %4; border-color: %4; color: %5; }")
                                   .arg(AppTheme::css(AppTheme::primary), AppTheme::css(AppTheme::navSelected),
                                        AppTheme::css(AppTheme::accent), AppTheme::css(AppTheme::primary, 0.55),
                                        AppTheme::css(0xFFFFFFFF, 0.85)));
    connect(_saveButton, &QPushButton::clicked, this, &SettingsSection::_saveAndReconnect);
    layout->addWidget(_saveButton, 0, Qt::AlignLeft);
    return card;
}

QWidget *SettingsSection::_buildPreferencesCard()
{
    QFrame *card = makeCard(QStringLiteral("Preferences"), this);
    auto *layout = static_cast<QVBoxLayout *>(card->layout());
    auto *heading = new QLabel(QStringLiteral("Preferences"), card);
    heading->setFont(AppTheme::uiFont(16, QFont::DemiBold));
    layout->addWidget(heading);
    layout->addSpacing(8);

    const auto addRow = [&](const QString &title, const QString &subtitle, bool SettingsSection::*field,
                            bool withDivider) -> ToggleSwitch * {
        if (withDivider) {
            auto *divider = new QFrame(card);
            divider->setFixedHeight(1);
            divider->setStyleSheet(
                QStringLiteral("background: %1; border: none;").arg(AppTheme::css(AppTheme::border)));
            layout->addWidget(divider);
        }
        auto *row = new ToggleSwitchRow(title, subtitle, card);
        ToggleSwitch *toggle = row->toggle();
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

void SettingsSection::_saveAndReconnect()
{
    if (_isReconnecting)
        return;
    const QString host = _hostController->text().trimmed();
    const qint64 port = PortParser::parsePort(_portController->text());

    _refocusSaveButton = _saveButton->hasFocus();
    _isReconnecting = true;
    _refresh();

    DeviceIdentity &identity = DeviceIdentity::instance();
    identity.updateSignalServer(host, port);
    SignalingService &signaling = SignalingService::instance();
    signaling.configure(identity.deskId(), host, port);
    signaling.connect();

    // The busy form and the notice do not wait for the new connection; only the chip reports on it.
    // The section is the timer's context, so a section that has gone never runs the rest.
    QTimer::singleShot(reconnectingDelayMs, this, [this, host, port] { _finishReconnecting(host, port); });
}

void SettingsSection::_finishReconnecting(const QString &host, qint64 port)
{
    _isReconnecting = false;
    _refresh();
    // Disabling the button moved the keyboard focus on; give it back to a keyboard user who saved.
    if (_refocusSaveButton && isVisible())
        _saveButton->setFocus(Qt::OtherFocusReason);
    _refocusSaveButton = false;

    Notice notice;
    notice.text =
        QStringLiteral("Signaling server updated to %1:%2 (Reconnecting...)").arg(host, QString::number(port));
    notice.background = QColor::fromRgba(AppTheme::dialog);
    notice.floating = true;
    notice.icon = QStringLiteral("check_circle");
    notice.iconColor = QColor::fromRgba(AppTheme::acceptGreen);
    notice.borderColor = QColor::fromRgba(AppTheme::acceptGreen).darker(220);
    notice.durationMs = 4000;
    NoticeHost::show(this, notice);
}

void SettingsSection::_advanceSpinner()
{
    _spinnerAngle = (_spinnerAngle + spinnerStepDegrees) % 360;
    _saveButton->setIcon(spinnerFrame(_spinnerAngle));
}

void SettingsSection::_refresh()
{
    const QString deskId = DeviceIdentity::instance().formattedDeskId();
    _deskIdLabel->setText(deskId);
    _deskIdLabel->setAccessibleName(QStringLiteral("Desk ID ") + deskId);

    const QRgb chipColour = _chipConnected ? AppTheme::live : AppTheme::orange;
    const QString chipText =
        _chipConnected ? QStringLiteral("Online & Registered") : QStringLiteral("Connecting to Signal...");
    _statusChip->setStyleSheet(
        QStringLiteral("#statusChip { background: %1; border: 1px solid %2; border-radius: 15px; }")
            .arg(AppTheme::css(chipColour, 0.1), AppTheme::css(chipColour, 0.45)));
    _statusDot->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px;").arg(AppTheme::css(chipColour)));
    _statusText->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::css(chipColour)));
    _statusText->setText(chipText);
    _statusChip->setAccessibleName(QStringLiteral("Signaling status: ") + chipText);

    // The label's ampersand is doubled: a single one would mark a keyboard mnemonic.
    if (_isReconnecting) {
        _saveButton->setText(QStringLiteral("Reconnecting..."));
        if (!_spinnerTimer->isActive()) {
            _spinnerAngle = 0;
            _saveButton->setIcon(spinnerFrame(_spinnerAngle));
            _spinnerTimer->start();
        }
    } else {
        _spinnerTimer->stop();
        _saveButton->setText(QStringLiteral("Save && Reconnect"));
        _saveButton->setIcon(Icons::icon(QStringLiteral("sync"), Qt::white, 18));
    }
    _saveButton->setEnabled(!_isReconnecting);

    _startAtLoginSwitch->setChecked(_startAtLogin);
    _keepInTraySwitch->setChecked(_keepInTray);
    _preferDirectP2pSwitch->setChecked(_preferDirectP2p);
}

/*
 * Builds one device's card from top to bottom: a row with icon, texts and badge, then a stretch,
 * then the strip and the session buttons. The constructor does all the work; the two _build
 * methods parent their widgets to the card and hand them back to be placed in its column. Nothing
 * is updated later: the card keeps its own copy of the device, and a button press only emits
 * sessionRequested, leaving the receiver to open the session.
 */
#include "device_card.h"

#include "models/session_protocol.h"
#include "rules/device_filter.h"
#include "theme/app_theme.h"
#include "widgets/elided_label.h"
#include "widgets/icon.h"
#include "widgets/rounded_panel.h"
#include "widgets/status_chip.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

// The device is copied into _device before the body runs; _buildActions, called at the end, reads
// the name from that copy.
DeviceCard::DeviceCard(const ManagedDevice &device, QWidget *parent)
    : Card(parent)
    , _device(device)
{
    setObjectName(QStringLiteral("deviceCard:") + device.name);
    setAccessibleName(device.name);
    // With one height for all cards, the stretch below takes up the slack, so the strips and
    // buttons of neighbouring cards line up.
    setFixedHeight(cardHeight);
    QVBoxLayout *column = content();
    column->setContentsMargins(AppTheme::Padding::panel);
    // No automatic spacing: the gaps between the card's parts are the stretch and the explicit
    // spacing added further down.
    column->setSpacing(0);

    auto *top = new QHBoxLayout;
    top->setSpacing(AppTheme::Gap::row);
    // A two-way choice: a device that is not Windows gets the computer icon in orange, whatever
    // its OS key says.
    const bool windows = DeviceFilter::isWindows(device);
    auto *osIcon = new IconView(windows ? QStringLiteral("window") : QStringLiteral("computer"),
                                QColor::fromRgba(windows ? AppTheme::windowsBlue : AppTheme::linuxOrange),
                                AppTheme::IconSize::large, this);
    osIcon->setObjectName(QStringLiteral("osIcon"));
    top->addWidget(osIcon, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(AppTheme::Gap::stacked);
    auto *name = new ElidedLabel(device.name, AppTheme::uiFont(AppTheme::FontSize::large, AppTheme::Weight::bold),
                                 AppTheme::white, this);
    name->setObjectName(QStringLiteral("deviceName"));
    texts->addWidget(name);
    auto *detail = new ElidedLabel(DeviceFilter::detailLine(device), AppTheme::monoFont(AppTheme::FontSize::small),
                                   AppTheme::textTertiary, this);
    detail->setObjectName(QStringLiteral("deviceDetail"));
    texts->addWidget(detail);
    // The texts take the width that the icon and the badge leave, so a long name is elided instead
    // of widening the card.
    top->addLayout(texts, 1);
    // The same on every card: the badge does not depend on the device.
    auto *online = new StatusChip({.padding = AppTheme::Chip::onlinePadding,
                                   .spacing = AppTheme::Gap::actions,
                                   .height = AppTheme::Chip::onlineHeight},
                                  this);
    online->setObjectName(QStringLiteral("onlineBadge"));
    online->label()->setFont(AppTheme::uiFont(AppTheme::FontSize::small, AppTheme::Weight::semiBold));
    online->setStatus(AppTheme::live, QStringLiteral("Online"));
    top->addWidget(online, 0, Qt::AlignVCenter);
    column->addLayout(top);

    column->addStretch(1);
    column->addWidget(_buildUnattendedStrip());
    column->addSpacing(AppTheme::Gap::group);
    column->addWidget(_buildActions());
}

// Reads nothing from _device, so the strip is the same on each card. The first label has the
// stretch and gives way when the card is narrow; the cipher label keeps its width at the right.
QWidget *DeviceCard::_buildUnattendedStrip()
{
    auto *strip = new RoundedPanel(QColor::fromRgba(AppTheme::windowBackground), Qt::transparent,
                                   AppTheme::Radius::control, this);
    strip->setObjectName(QStringLiteral("unattendedStrip"));
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(AppTheme::Padding::strip);
    row->setSpacing(AppTheme::Gap::small);
    row->addWidget(
        new IconView(QStringLiteral("security"), QColor::fromRgba(AppTheme::accent), AppTheme::IconSize::text, strip));
    row->addWidget(new ElidedLabel(QStringLiteral("Unattended Access: Enabled"),
                                   AppTheme::uiFont(AppTheme::FontSize::small), AppTheme::textSecondary, strip),
                   1);
    row->addWidget(textLabel(QStringLiteral("AES-256"),
                             AppTheme::uiFont(AppTheme::FontSize::tiny, AppTheme::Weight::medium),
                             AppTheme::textTertiary, strip));
    return strip;
}

QWidget *DeviceCard::_buildActions()
{
    auto *actions = new QWidget(this);
    actions->setObjectName(QStringLiteral("deviceActions"));
    auto *row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(AppTheme::Gap::related);

    // The label is the button's caption, while protocol is the index into SessionProtocols::all
    // that supplies the icon and the text reported on a press. The caption may therefore be
    // shortened without changing what the receiver gets.
    struct Action {
        const char *label;
        SessionProtocols::Index protocol;
        const char *variant;
        QRgb colour;
    };
    const Action table[] = {
        {"Remote Desk", SessionProtocols::RemoteDesktop, AppTheme::Variant::primary, AppTheme::white},
        {"SSH", SessionProtocols::SshTerminal, AppTheme::Variant::outline, AppTheme::accent},
        {"Files", SessionProtocols::SftpFileTransfer, AppTheme::Variant::outlineMuted, AppTheme::textSecondary},
    };
    for (const Action &action : table) {
        const QString label = QString::fromLatin1(action.label);
        const SessionProtocol &protocol = SessionProtocols::all[action.protocol];
        auto *button = new QPushButton(label, actions);
        // The device name tells apart equal buttons on different cards: "SSH:Ubuntu-Server".
        button->setObjectName(label + QLatin1Char(':') + _device.name);
        // Says what and whom: "SSH Ubuntu-Server".
        button->setAccessibleName(label + QLatin1Char(' ') + _device.name);
        // Adds the protocol's own label, since the caption can be a shorter form of it.
        button->setAccessibleDescription(QString(protocol.label));
        AppTheme::setVariant(button, action.variant);
        AppTheme::setDensity(button, AppTheme::Density::card);
        Icons::setLeadingIcon(button, protocol.icon, QColor::fromRgba(action.colour), AppTheme::IconSize::text);
        button->setFont(AppTheme::uiFont(AppTheme::FontSize::small, AppTheme::Weight::semiBold));
        button->setFixedHeight(AppTheme::Size::smallButton);
        button->setCursor(Qt::PointingHandCursor);
        button->setAutoDefault(false);
        // Held by value in the lambda, which runs long after this loop has ended. The signal
        // carries this label, not the caption.
        const QString protocolLabel = protocol.label;
        connect(button, &QPushButton::clicked, this, [this, protocolLabel] { emit sessionRequested(protocolLabel); });
        // "Remote Desk" takes the width the other two leave.
        row->addWidget(button, action.protocol == SessionProtocols::RemoteDesktop ? 1 : 0);
    }
    return actions;
}

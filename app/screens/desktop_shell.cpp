#include "desktop_shell.h"

#include "nav_item.h"
#include "services/device_identity.h"
#include "services/signaling_service.h"
#include "theme/app_theme.h"
#include "widgets/brand_logo.h"
#include "widgets/elided_label.h"

#include <QButtonGroup>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Holds a section's place in the stack until the section itself is built.
QWidget *placeholderSection(const QString &title, QWidget *parent)
{
    auto *page = new QWidget(parent);
    page->setObjectName(QStringLiteral("placeholder:") + title);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(32, 28, 32, 28);
    auto *heading = new QLabel(title, page);
    heading->setFont(AppTheme::uiFont(22, QFont::Bold));
    auto *line = new QLabel(QStringLiteral("Coming soon."), page);
    line->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::css(AppTheme::textSecondary)));
    layout->addWidget(heading);
    layout->addWidget(line);
    layout->addStretch(1);
    return page;
}

struct NavEntry {
    const char *icon;
    const char *label;
};

// Material glyph names; the font ships only the filled set, so the outlined looks fall back to it.
constexpr NavEntry navEntries[DesktopShell::sectionCount] = {
    {"desktop_windows", "Connect"},        {"devices", "Devices"},
    {"access_time", "Sessions"},           {"description", "File Transfer"},
    {"terminal", "Terminal (SSH)"},        {"settings", "Settings"},
};

} // namespace

DesktopShell::DesktopShell(QWidget *parent)
    : QWidget(parent)
    , _devices(sampleManagedDevices())
{
    setObjectName(QStringLiteral("desktopShell"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(AppTheme::windowBackground));
    setPalette(pal);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(_buildRail());
    _sections = new QStackedWidget(this);
    _sections->setObjectName(QStringLiteral("sectionStack"));
    layout->addWidget(_sections, 1);

    _startUp();
    _createSections();
    _refresh();
}

DesktopShell::~DesktopShell()
{
    QObject::disconnect(_connectionSubscription);
    QObject::disconnect(_incomingCallSubscription);
}

void DesktopShell::_startUp()
{
    DeviceIdentity &identity = DeviceIdentity::instance();
    identity.load();
    SignalingService &signaling = SignalingService::instance();
    signaling.configure(identity.deskId(), identity.signalHost(), identity.signalPort());
    signaling.connect();

    // The connection is started before the shell listens: a failure raised while connecting is not
    // seen here, and the status line already starts on "Connecting...".
    _connectionSubscription = signaling.onConnectionChanged(this, [this](bool connected) {
        _isSignalingConnected = connected;
        _refresh();
    });
    _incomingCallSubscription =
        signaling.onIncomingCall(this, [this](const IncomingCall &call) { _showIncomingCallPrompt(call); });
}

QWidget *DesktopShell::_buildRail()
{
    auto *rail = new QWidget(this);
    rail->setObjectName(QStringLiteral("navigationRail"));
    rail->setFixedWidth(220);
    rail->setAttribute(Qt::WA_StyledBackground);
    rail->setStyleSheet(QStringLiteral("#navigationRail { background: %1; border-right: 1px solid %2; }")
                            .arg(AppTheme::css(AppTheme::rail), AppTheme::css(AppTheme::border)));

    auto *column = new QVBoxLayout(rail);
    column->setContentsMargins(16, 20, 16, 16);
    column->setSpacing(0);
    column->addWidget(new BrandLogo(32, rail));
    column->addSpacing(28);

    auto *scroll = new QScrollArea(rail);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *list = new QWidget(scroll);
    auto *items = new QVBoxLayout(list);
    items->setContentsMargins(0, 0, 0, 0);
    items->setSpacing(4);
    auto *group = new QButtonGroup(rail);
    group->setExclusive(true);
    for (int i = 0; i < sectionCount; ++i) {
        NavItem *item = _buildNavItem(i, QLatin1String(navEntries[i].icon), QLatin1String(navEntries[i].label));
        group->addButton(item, i);
        items->addWidget(item);
    }
    items->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);

    auto *status = new QHBoxLayout;
    status->setContentsMargins(8, 12, 8, 0);
    status->setSpacing(8);
    _statusDot = new QWidget(rail);
    _statusDot->setObjectName(QStringLiteral("statusDot"));
    _statusDot->setFixedSize(8, 8);
    _statusText = new ElidedLabel(QString(), rail);
    _statusText->setObjectName(QStringLiteral("statusText"));
    _statusText->setFont(AppTheme::uiFont(12, QFont::Medium));
    status->addWidget(_statusDot, 0, Qt::AlignVCenter);
    status->addWidget(_statusText, 1);
    column->addLayout(status);
    return rail;
}

NavItem *DesktopShell::_buildNavItem(int index, const QString &icon, const QString &label)
{
    auto *item = new NavItem(icon, label, this);
    item->setObjectName(QStringLiteral("nav:") + label);
    connect(item, &QAbstractButton::clicked, this, [this, index] { _select(index); });
    _navItems.append(item);
    return item;
}

void DesktopShell::_createSections()
{
    // All six are built now and stay alive while hidden, so each keeps its state across switches.
    _sections->addWidget(placeholderSection(QStringLiteral("Connect"), _sections));
    _sections->addWidget(placeholderSection(QStringLiteral("Devices"), _sections));
    _sections->addWidget(placeholderSection(QStringLiteral("Sessions"), _sections));
    _sections->addWidget(placeholderSection(QStringLiteral("File Transfer"), _sections));
    _sections->addWidget(placeholderSection(QStringLiteral("Terminal (SSH)"), _sections));
    _sections->addWidget(placeholderSection(QStringLiteral("Settings"), _sections));
}

QWidget *DesktopShell::section(int index) const
{
    return _sections->widget(index);
}

void DesktopShell::_select(int index)
{
    if (index == _selectedIndex)
        return;
    _selectedIndex = index;
    _refresh();
}

void DesktopShell::_refresh()
{
    for (int i = 0; i < _navItems.size(); ++i)
        _navItems[i]->setChecked(i == _selectedIndex);
    _sections->setCurrentIndex(_selectedIndex);

    const QRgb colour = _isSignalingConnected ? AppTheme::live : AppTheme::orange;
    _statusDot->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 4px;").arg(AppTheme::css(colour)));
    _statusText->setText(_isSignalingConnected ? QStringLiteral("Ready to connect") : QStringLiteral("Connecting..."));
    _statusText->setStyleSheet(QStringLiteral("color: %1;")
                                   .arg(AppTheme::css(_isSignalingConnected ? AppTheme::textSecondary : AppTheme::orange)));
}

void DesktopShell::_showIncomingCallPrompt(const IncomingCall &call)
{
    // The prompt arrives with the call flow; until then the call is only noted on the console.
    qInfo().noquote() << "Incoming call from" << call.callerDeskId << "session" << call.sessionId;
}

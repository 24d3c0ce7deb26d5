#include "desktop_shell.h"

#include "nav_item.h"
#include "screens/incoming_call_prompt.h"
#include "screens/sections/desktops_section.h"
#include "sections/settings_section.h"
#include "services/device_identity.h"
#include "services/signaling_service.h"
#include "theme/app_theme.h"
#include "widgets/brand_logo.h"
#include "widgets/elided_label.h"

#include <QButtonGroup>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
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
    AppTheme::setTextColor(line, AppTheme::textSecondary);
    layout->addWidget(heading);
    layout->addWidget(line);
    layout->addStretch(1);
    return page;
}

// The rail's background with its one-pixel border on the right edge.
class Rail : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor::fromRgba(AppTheme::rail));
        painter.fillRect(QRect(width() - 1, 0, 1, height()), QColor::fromRgba(AppTheme::border));
    }
};

} // namespace

// The filled circle of the connection status line.
class StatusDot : public QWidget {
public:
    explicit StatusDot(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(8, 8);
    }
    void setColor(QRgb colour)
    {
        if (colour == _colour)
            return;
        _colour = colour;
        update();
    }
    QRgb color() const { return _colour; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(_colour));
        painter.drawEllipse(rect());
    }

private:
    QRgb _colour = 0;
};

namespace {

struct NavEntry {
    const char *icon;
    const char *label;
};

// Material glyph names; the font ships only the filled set, so the outlined looks fall back to it.
constexpr NavEntry navEntries[DesktopShell::sectionCount] = {
    {"desktop_windows", "Connect"},   {"devices", "Devices"},         {"access_time", "Sessions"},
    {"description", "File Transfer"}, {"terminal", "Terminal (SSH)"}, {"settings", "Settings"},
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
    auto *rail = new Rail(this);
    rail->setObjectName(QStringLiteral("navigationRail"));
    rail->setFixedWidth(220);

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
    _statusDot = new StatusDot(rail);
    _statusDot->setObjectName(QStringLiteral("statusDot"));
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
    // The section on screen is built with the shell; the other five right after the first frame (or
    // sooner, when asked for), so the window appears without waiting for screens nobody sees yet. All
    // six then stay alive while hidden, so each keeps its state across switches.
    _sections->addWidget(new DesktopsSection(DeviceIdentity::instance().formattedDeskId(), _sections));
}

void DesktopShell::_ensureSections()
{
    if (_sections->count() == sectionCount)
        return;
    _sections->addWidget(placeholderSection(QStringLiteral("Devices"), _sections));
    _sections->addWidget(placeholderSection(QStringLiteral("Sessions"), _sections));
    _sections->addWidget(placeholderSection(QStringLiteral("File Transfer"), _sections));
    _sections->addWidget(placeholderSection(QStringLiteral("Terminal (SSH)"), _sections));
    _sections->addWidget(new SettingsSection(_sections));
}

QWidget *DesktopShell::section(int index)
{
    _ensureSections();
    return _sections->widget(index);
}

void DesktopShell::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    if (!_restScheduled) {
        _restScheduled = true;
        QTimer::singleShot(0, this, &DesktopShell::_ensureSections);
    }
}

void DesktopShell::_select(int index)
{
    if (index == _selectedIndex)
        return;
    _selectedIndex = index;
    _ensureSections();
    _refresh();
}

void DesktopShell::_refresh()
{
    for (int i = 0; i < _navItems.size(); ++i)
        _navItems[i]->setChecked(i == _selectedIndex);
    _sections->setCurrentIndex(_selectedIndex);
    if (auto *connectSection = qobject_cast<DesktopsSection *>(_sections->widget(0)))
        connectSection->setDisplayDeskId(DeviceIdentity::instance().formattedDeskId());

    const QRgb colour = _isSignalingConnected ? AppTheme::live : AppTheme::orange;
    _statusDot->setColor(colour);
    _statusText->setText(_isSignalingConnected ? QStringLiteral("Ready to connect") : QStringLiteral("Connecting..."));
    AppTheme::setTextColor(_statusText, _isSignalingConnected ? AppTheme::textSecondary : AppTheme::orange);
}

void DesktopShell::_showIncomingCallPrompt(const IncomingCall &call)
{
    // On top of whatever is showing, a dialog included; each call gets its own prompt.
    IncomingCallPrompt::open(this, call);
}

#include "desktop_shell.h"

#include "nav_item.h"
#include "screens/incoming_call_prompt.h"
#include "screens/sections/desktops_section.h"
#include "screens/sections/devices_section.h"
#include "screens/sections/sessions_section.h"
#include "sections/file_transfer_section.h"
#include "sections/settings_section.h"
#include "sections/terminal_section.h"
#include "services/device_identity.h"
#include "services/signaling_service.h"
#include "theme/app_theme.h"
#include "widgets/brand_logo.h"
#include "widgets/elided_label.h"
#include "widgets/modal_overlay.h"
#include "widgets/scroll_page.h"
#include "widgets/status_chip.h"
#include "widgets/text_label.h"

#include <QButtonGroup>
#include <QDebug>
#include <QHBoxLayout>
#include <QPainter>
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
    layout->addWidget(textLabel(title, AppTheme::uiFont(22, QFont::Bold), AppTheme::white, page));
    layout->addWidget(textLabel(QStringLiteral("Coming soon."), AppTheme::uiFont(13), AppTheme::textSecondary, page));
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

// Material glyph names; the font ships only the filled set, so the outlined looks fall back to it. A section
// without a factory yet shows a placeholder under its label.
const DesktopShell::SectionEntry DesktopShell::sectionTable[sectionCount] = {
    {Section::Connect, "desktop_windows", "Connect",
     [](DesktopShell &, QWidget *parent) -> QWidget * {
         return new DesktopsSection(DeviceIdentity::instance().formattedDeskId(), parent);
     }},
    {Section::Devices, "devices", "Devices",
     [](DesktopShell &shell, QWidget *parent) -> QWidget * { return new DevicesSection(shell.devices(), parent); }},
    {Section::Sessions, "access_time", "Sessions",
     [](DesktopShell &, QWidget *parent) -> QWidget * { return new SessionsSection(parent); }},
    {Section::FileTransfer, "description", "File Transfer",
     [](DesktopShell &, QWidget *parent) -> QWidget * { return new FileTransferSection(parent); }},
    {Section::Terminal, "terminal", "Terminal (SSH)",
     [](DesktopShell &, QWidget *parent) -> QWidget * { return new TerminalSection(parent); }},
    {Section::Settings, "settings", "Settings",
     [](DesktopShell &, QWidget *parent) -> QWidget * { return new SettingsSection(parent); }},
};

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
    // The section on screen is built with the shell; the others right after the first frame (or sooner,
    // when asked for), so the window appears without waiting for screens nobody sees yet. All six then
    // stay alive while hidden, so each keeps its state across switches.
    _ensureSections(_selectedIndex + 1);
    _refresh();
}

DesktopShell::~DesktopShell()
{
    QObject::disconnect(_connectionSubscription);
    QObject::disconnect(_incomingCallSubscription);
}

void DesktopShell::_startUp()
{
    // Read once for the whole program: the entry point has usually read it already.
    DeviceIdentity &identity = DeviceIdentity::instance();
    identity.ensureLoaded();
    SignalingService::instance().configure(identity.deskId(), identity.signalHost(), identity.signalPort());
}

void DesktopShell::_connectSignaling()
{
    // The connection is started before the shell listens: a failure raised while connecting is not
    // seen here, and the status line already starts on "Connecting...".
    SignalingService &signaling = SignalingService::instance();
    signaling.connect();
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

    // The mark keeps room for its glow around the tile; the tile itself lines up with the items below.
    constexpr int margin = 16;
    auto *column = new QVBoxLayout(rail);
    column->setContentsMargins(margin - BrandLogo::glowMargin, 20 - BrandLogo::glowMargin, margin, 16);
    column->setSpacing(0);
    column->addWidget(new BrandLogo(32, rail));
    column->addSpacing(28 - BrandLogo::glowMargin - BrandLogo::glowOffset);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(BrandLogo::glowMargin, 0, 0, 0);
    body->setSpacing(0);
    column->addLayout(body, 1);

    auto *scroll = new ScrollPage(rail);
    // Made under the parents they keep: moving a styled tree styles all of it again.
    auto *list = new QWidget(scroll->viewport());
    auto *items = new QVBoxLayout(list);
    items->setContentsMargins(0, 0, 0, 0);
    items->setSpacing(4);
    auto *group = new QButtonGroup(rail);
    group->setExclusive(true);
    for (int i = 0; i < sectionCount; ++i) {
        NavItem *item =
            _buildNavItem(list, i, QLatin1String(sectionTable[i].icon), QLatin1String(sectionTable[i].label));
        group->addButton(item, i);
        items->addWidget(item);
    }
    items->addStretch(1);
    scroll->setWidget(list);
    body->addWidget(scroll, 1);

    _statusLine = new StatusChip({.framed = false, .padding = {8, 12, 8, 0}, .spacing = 8, .height = 0}, rail);
    _statusLine->setObjectName(QStringLiteral("statusLine"));
    _statusLine->dot()->setObjectName(QStringLiteral("statusDot"));
    _statusLine->label()->setObjectName(QStringLiteral("statusText"));
    _statusLine->label()->setFont(AppTheme::uiFont(12, QFont::Medium));
    body->addWidget(_statusLine);
    return rail;
}

NavItem *DesktopShell::_buildNavItem(QWidget *parent, int index, const QString &icon, const QString &label)
{
    auto *item = new NavItem(icon, label, parent);
    item->setObjectName(QStringLiteral("nav:") + label);
    // The section follows the item's checked state, however it was checked: a click, the keyboard, or a
    // screen reader's or switch device's Toggle action.
    connect(item, &QAbstractButton::toggled, this, [this, index](bool checked) {
        if (checked)
            _select(index);
    });
    _navItems.append(item);
    return item;
}

void DesktopShell::_ensureSections(int count)
{
    for (int i = int(_sections->count()); i < count; ++i) {
        const SectionEntry &entry = sectionTable[i];
        Q_ASSERT(entry.section == Section(i));
        _sections->addWidget(entry.create ? entry.create(*this, _sections)
                                          : placeholderSection(QString::fromLatin1(entry.label), _sections));
    }
}

QWidget *DesktopShell::section(Section section)
{
    _ensureSections();
    return _sections->widget(int(section));
}

void DesktopShell::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    if (!_restScheduled) {
        _restScheduled = true;
        // The connection cannot complete before the first frame anyway, so it starts (loading the network
        // stack and the TLS set-up it needs) once that frame is on screen, and the other sections are built
        // after it.
        QTimer::singleShot(0, this, [this] {
            _connectSignaling();
            _ensureSections();
        });
    }
}

void DesktopShell::showSection(Section section)
{
    _select(int(section));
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

    if (_isSignalingConnected)
        _statusLine->setStatus(AppTheme::live, QStringLiteral("Ready to connect"), AppTheme::textSecondary);
    else
        _statusLine->setStatus(AppTheme::orange, QStringLiteral("Connecting..."));
}

void DesktopShell::_showIncomingCallPrompt(const IncomingCall &call)
{
    // One prompt per session, however often the call is announced. Beyond a few prompts on screen the
    // calls wait their turn, so a flood of calls neither buries the window nor stops it answering.
    if (_promptedSessions.contains(call.sessionId))
        return;
    _promptedSessions.insert(call.sessionId);
    if (_prompts.size() < maxPromptsOnScreen)
        _openPrompt(call);
    else
        _waitingCalls.append(call);
    _showWaitingCount();
}

void DesktopShell::_openPrompt(const IncomingCall &call)
{
    // On top of whatever is showing, a dialog included.
    IncomingCallPrompt *prompt = IncomingCallPrompt::open(this, call);
    _prompts.append(prompt);
    connect(ModalOverlay::containing(prompt), &ModalOverlay::closed, this, [this, prompt] { _promptClosed(prompt); });
}

void DesktopShell::_promptClosed(IncomingCallPrompt *prompt)
{
    _prompts.removeOne(prompt);
    _promptedSessions.remove(prompt->call().sessionId);
    // The next call comes up after the answer has run its course: an accepted call's session dialog
    // opens first, and the next prompt goes on top of it.
    QTimer::singleShot(0, this, [this] {
        while (_prompts.size() < maxPromptsOnScreen && !_waitingCalls.isEmpty())
            _openPrompt(_waitingCalls.takeFirst());
        _showWaitingCount();
    });
}

void DesktopShell::_showWaitingCount()
{
    for (IncomingCallPrompt *prompt : std::as_const(_prompts))
        prompt->setWaitingCount(prompt == _prompts.constLast() ? int(_waitingCalls.size()) : 0);
}

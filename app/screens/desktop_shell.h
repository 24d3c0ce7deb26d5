#pragma once

#include "app_export.h"
#include "models/call_events.h"
#include "models/device_model.h"

#include <QList>
#include <QMetaObject>
#include <QSet>
#include <QWidget>

class QStackedWidget;
class IncomingCallPrompt;
class NavItem;
class StatusChip;

// The six sections of the window, in the order of the rail and of the section stack.
enum class Section { Connect, Devices, Sessions, FileTransfer, Terminal, Settings };

// The application's only page: the navigation rail (brand mark, six sections, connection status line)
// and the section area, which keeps all six sections alive and shows the selected one. Once its first
// frame is painted it starts the signaling connection; afterwards it follows the connection state and turns every
// incoming call into a prompt.
class MARLOX_APP_EXPORT DesktopShell : public QWidget {
    Q_OBJECT

public:
    explicit DesktopShell(QWidget *parent = nullptr);
    ~DesktopShell() override;

    static constexpr int sectionCount = 6;
    // Incoming call prompts on screen at once; more calls wait their turn, each still answered.
    static constexpr int maxPromptsOnScreen = 3;
    int selectedIndex() const { return _selectedIndex; }
    bool isSignalingConnected() const { return _isSignalingConnected; }
    const QList<ManagedDevice> &devices() const { return _devices; }
    // A section, built now if it has not been yet.
    QWidget *section(Section section);
    // Selects a section as its rail item does.
    void showSection(Section section);

    // One entry of the section table: the rail item and how the section is built.
    struct SectionEntry {
        Section section;
        const char *icon; // Material glyph
        const char *label;
        QWidget *(*create)(DesktopShell &shell, QWidget *parent); // none yet: a placeholder
    };
    static const SectionEntry sectionTable[sectionCount];

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _startUp();
    void _connectSignaling();
    // Builds the sections up to `count` in table order (all of them by default).
    void _ensureSections(int count = sectionCount);
    QWidget *_buildRail();
    NavItem *_buildNavItem(QWidget *parent, int index, const QString &icon, const QString &label);
    void _select(int index);
    void _refresh();
    void _showIncomingCallPrompt(const IncomingCall &call);
    void _openPrompt(const IncomingCall &call);
    void _promptClosed(IncomingCallPrompt *prompt);
    void _showWaitingCount();

    bool _restScheduled = false;
    int _selectedIndex = 0;
    bool _isSignalingConnected = false;
    QList<ManagedDevice> _devices;
    QMetaObject::Connection _connectionSubscription;
    QMetaObject::Connection _incomingCallSubscription;

    QList<IncomingCallPrompt *> _prompts; // on screen, bottom first
    QList<IncomingCall> _waitingCalls;
    QSet<QString> _promptedSessions; // on screen or waiting

    QList<NavItem *> _navItems;
    QStackedWidget *_sections = nullptr;
    StatusChip *_statusLine = nullptr;
};

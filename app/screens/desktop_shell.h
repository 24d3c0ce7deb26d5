#pragma once

#include "app_export.h"
#include "models/device_model.h"

#include <QList>
#include <QMetaObject>
#include <QWidget>

class QLabel;
class QStackedWidget;
class NavItem;
class StatusDot;
struct IncomingCall;

// The application's only page: the navigation rail (brand mark, six sections, connection status line)
// and the section area, which keeps all six sections alive and shows the selected one. When it comes up
// it starts the signaling connection; afterwards it follows the connection state and turns every
// incoming call into a prompt.
class MARLOX_APP_EXPORT DesktopShell : public QWidget {
    Q_OBJECT

public:
    explicit DesktopShell(QWidget *parent = nullptr);
    ~DesktopShell() override;

    static constexpr int sectionCount = 6;
    int selectedIndex() const { return _selectedIndex; }
    bool isSignalingConnected() const { return _isSignalingConnected; }
    const QList<ManagedDevice> &devices() const { return _devices; }
    // The section at a slot of the stack (0 Connect ... 5 Settings).
    QWidget *section(int index);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _startUp();
    void _ensureSections();
    QWidget *_buildRail();
    NavItem *_buildNavItem(int index, const QString &icon, const QString &label);
    void _createSections();
    void _select(int index);
    void _refresh();
    void _showIncomingCallPrompt(const IncomingCall &call);

    bool _restScheduled = false;
    int _selectedIndex = 0;
    bool _isSignalingConnected = false;
    QList<ManagedDevice> _devices;
    QMetaObject::Connection _connectionSubscription;
    QMetaObject::Connection _incomingCallSubscription;

    QList<NavItem *> _navItems;
    QStackedWidget *_sections = nullptr;
    StatusDot *_statusDot = nullptr;
    QLabel *_statusText = nullptr;
};

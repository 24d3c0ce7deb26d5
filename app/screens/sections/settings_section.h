#pragma once

#include "app_export.h"

#include <QMetaObject>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class Spinner;
class StatusChip;
class ToggleSwitch;

// The Settings section: this machine's desk ID beside a live signaling indicator, the signaling server
// (host and port) with "Save & Reconnect", and three on/off preferences. The one section that changes
// the core: saving rewrites the identity file and reconnects the signaling service at once.
class MARLOX_APP_EXPORT SettingsSection : public QWidget {
    Q_OBJECT

public:
    explicit SettingsSection(QWidget *parent = nullptr);
    ~SettingsSection() override;

    // How long the button stays in its busy form after a save.
    static constexpr int reconnectingDelayMs = 600;

private:
    QWidget *_buildIdentityCard();
    QWidget *_buildServerCard();
    QWidget *_buildPreferencesCard();
    void _saveAndReconnect();
    void _finishReconnecting(const QString &host, qint64 port);
    void _refresh();

    QLineEdit *_hostController = nullptr;
    QLineEdit *_portController = nullptr;
    bool _startAtLogin = true;
    bool _keepInTray = true;
    bool _preferDirectP2p = true;
    bool _isReconnecting = false;

    // The status chip shows the latest connection state reported since the section came up.
    bool _chipConnected = false;
    QMetaObject::Connection _connectionSubscription;
    bool _refocusSaveButton = false;

    QLabel *_deskIdLabel = nullptr;
    StatusChip *_statusChip = nullptr;
    QPushButton *_saveButton = nullptr;
    Spinner *_spinner = nullptr;
    ToggleSwitch *_startAtLoginSwitch = nullptr;
    ToggleSwitch *_keepInTraySwitch = nullptr;
    ToggleSwitch *_preferDirectP2pSwitch = nullptr;
};

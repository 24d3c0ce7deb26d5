#pragma once

#include "live/input_budget.h"
#include "screens/live_content.h"

#include <QElapsedTimer>
#include <QPointer>

class DataChannel;
class QLabel;
class QTimer;
class ScreenShare;
class StatusChip;
class ToggleSwitch;

// The host's side of a Remote Desktop session: what the live view shows while this desk's screen is shared
// (the specified title and "Your desktop is being shared with ..."), whether the other desk is watching or
// controlling it right now, and the switch "Allow control" (on at first): off, the viewer's input is
// dropped here and the viewer is told. The viewer's input goes through InputWire's reader and InputBudget
// before it reaches the screen; the clipboard goes both ways. When the screen cannot be shared, the view
// says why and the call stays.
class MARLOX_APP_EXPORT RemoteDesktopHost : public LiveContent {
    Q_OBJECT

public:
    RemoteDesktopHost(const LiveContext &context, QWidget *parent = nullptr);

    void attach(PeerSession *session) override;

    ToggleSwitch *allowControl() const { return _allow; }
    // What the status line says now.
    QString status() const;

    // How long after the viewer's last input the view still says it is being controlled.
    static constexpr int controlledForMs = 2000;

private:
    void _onInput(const QByteArray &message);
    void _sendControl();
    void _refresh();

    const LiveContext _context;
    QPointer<ScreenShare> _share;
    QPointer<DataChannel> _input;
    StatusChip *_status;
    QLabel *_problem;
    ToggleSwitch *_allow;
    QTimer *_tick;
    QElapsedTimer _clock;
    qint64 _lastInputAt = -1;
    InputBudget _budget;
    bool _loggedMalformed = false;
};

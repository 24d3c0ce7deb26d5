#pragma once

#include "app_export.h"
#include "models/session_records.h"
#include "widgets/card.h"

class QBoxLayout;
class QPushButton;

// One active session in the Sessions section: its icon, target and latency, the line with protocol,
// duration and encryption, and the buttons "Switch to Window" and "Disconnect". It only shows the
// session and reports the presses.
class MARLOX_APP_EXPORT ActiveSessionCard : public Card {
    Q_OBJECT

public:
    explicit ActiveSessionCard(const ActiveSession &session, QWidget *parent = nullptr);

    const ActiveSession &session() const { return _session; }
    QPushButton *switchButton() const { return _switchButton; }
    QPushButton *disconnectButton() const { return _disconnectButton; }

    // The card's width from which the buttons stand beside the texts; below it they go underneath.
    int sideBySideWidth() const;
    void setStacked(bool stacked);

signals:
    void switchRequested();
    void disconnectRequested();

private:
    const ActiveSession _session;
    QBoxLayout *_layout = nullptr;
    QWidget *_summary = nullptr;
    QWidget *_buttons = nullptr;
    QPushButton *_switchButton = nullptr;
    QPushButton *_disconnectButton = nullptr;
};

#pragma once

#include "app_export.h"
#include "models/call_events.h"

#include <QFrame>

class QLabel;

// The question put to the local user when another desk calls: who calls, from which desk ID and for which
// kind of session, answered with Accept or Decline. It is the only place where this desk consents to
// being controlled, so nothing but those two buttons closes it.
class MARLOX_APP_EXPORT IncomingCallPrompt : public QFrame {
    Q_OBJECT

public:
    explicit IncomingCallPrompt(const IncomingCall &call, QWidget *parent = nullptr);

    // Opens the prompt above the context widget's window, on top of any dialog already open there.
    static IncomingCallPrompt *open(QWidget *context, const IncomingCall &call);

    const IncomingCall &call() const { return _call; }
    QSize sizeHint() const override;
    // How many more calls wait behind this prompt; shown under the title when there are any.
    void setWaitingCount(int count);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _accept();
    void _decline();
    void _close();

    const IncomingCall _call;
    bool _answered = false;
    QLabel *_waiting;
};

#pragma once

#include "app_export.h"
#include "screens/live_content.h"

#include <QPointer>

class DataChannel;
class QLabel;
class QPushButton;
class TerminalHost;
class TerminalView;

// The live view of an "SSH Terminal" call, on each side. Both speak over the session's "terminal" data
// channel (live/terminal_wire.h).
namespace TerminalContents {

inline constexpr char channelLabel[] = "terminal";

MARLOX_APP_EXPORT LiveContent *viewer(const LiveContext &context, QWidget *parent);
MARLOX_APP_EXPORT LiveContent *host(const LiveContext &context, QWidget *parent);

} // namespace TerminalContents

// The viewer's side: a terminal on the shell of the other desk. Keys, pastes and the terminal's size go to
// the host; the shell's output comes back, acknowledged as it is taken in, so the host never sends more
// than its window ahead.
class MARLOX_APP_EXPORT TerminalViewerContent : public LiveContent {
    Q_OBJECT

public:
    TerminalViewerContent(const LiveContext &context, QWidget *parent = nullptr);

    void attach(PeerSession *session) override;
    TerminalView *view() const { return _view; }

private:
    void _onMessage(const QByteArray &bytes);
    void _sendInput(const QByteArray &bytes);
    void _sendSize();
    void _showEnd(const QString &text);

    const QString _targetName;
    TerminalView *_view = nullptr;
    QLabel *_notice = nullptr;
    QPointer<DataChannel> _channel;
    bool _loggedDrop = false;
    bool _ended = false;
};

// The host's side: what runs here for whom, and a button that ends it. The shell ends when the call does.
class MARLOX_APP_EXPORT TerminalHostContent : public LiveContent {
    Q_OBJECT

public:
    TerminalHostContent(const LiveContext &context, QWidget *parent = nullptr);

    void attach(PeerSession *session) override;
    TerminalHost *terminal() const { return _terminal; }

private:
    const QString _targetName;
    QLabel *_title = nullptr;
    QLabel *_detail = nullptr;
    QPushButton *_endButton = nullptr;
    TerminalHost *_terminal = nullptr;
};

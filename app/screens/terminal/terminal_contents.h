#pragma once

#include "app_export.h"
#include "screens/live_content.h"

#include <QList>
#include <QPointer>

#include <optional>

class DataChannel;
class QLabel;
class QPushButton;
class QTimer;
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
// than its window ahead. It is taken in slices of at most sliceMs, between which the event loop runs: a key
// pressed while a program floods the terminal goes out within a slice, not after everything that came.
class MARLOX_APP_EXPORT TerminalViewerContent : public LiveContent {
    Q_OBJECT

public:
    TerminalViewerContent(const LiveContext &context, QWidget *parent = nullptr);

    void attach(PeerSession *session) override;
    TerminalView *view() const { return _view; }

    static constexpr int sliceMs = 4;
    static constexpr qsizetype pieceBytes = 4096;

private:
    void _onMessage(const QByteArray &bytes);
    void _takeIn();
    void _sendInput(const QByteArray &bytes);
    void _sendSize();
    void _showEnd(const QString &text);

    const QString _targetName;
    TerminalView *_view = nullptr;
    QLabel *_notice = nullptr;
    QPointer<DataChannel> _channel;
    QList<QByteArray> _output;   // what the host sent and the terminal has not taken in yet
    qsizetype _outputOffset = 0; // into its first
    QTimer *_taking = nullptr;
    std::optional<QString> _endAfterOutput;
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

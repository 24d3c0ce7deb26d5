#pragma once

#include "app_export.h"
#include "live/peer_session.h"
#include "models/session_request.h"

#include <QFrame>
#include <QImage>
#include <QList>
#include <QMetaObject>
#include <QPointer>

class LiveCall;
class LiveContent;
class LiveFullScreen;
struct LiveSessionKind;
class QLabel;
class Spinner;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QTimer;

// The modal panel in which one remote session lives, for both directions of a call. Outgoing, it asks the
// signaling service to place the call, shows the dialing and ringing texts and turns live when the other
// desk accepts; as host it starts live at once. While live it counts the session's duration every second.
// A dialog reacts to the call events of its own session, and to those that name none.
//
// A call of a kind in the table of live sessions (live_session_kinds.h) also carries media while it is live
// (LiveCall): the kind's content takes the place of the placeholder in the live view box once it says it is
// ready, and may supply the statistics chip's figures. A desk that never answers the media negotiation, and
// any other kind, keep the placeholder.
class MARLOX_APP_EXPORT RemoteSessionDialog : public QFrame {
    Q_OBJECT

public:
    explicit RemoteSessionDialog(const SessionRequest &request, QWidget *parent = nullptr);
    ~RemoteSessionDialog() override;

    // Opens the dialog above the context widget's window; only its own buttons close it.
    static RemoteSessionDialog *open(QWidget *context, const SessionRequest &request);

    // "mm:ss" with at least two digits of minutes and no hours field: 75 gives 01:15, 6000 gives 100:00.
    static QString _formatDuration(int seconds);

    QString targetName() const { return _targetName; }
    QString targetDeskId() const { return _targetDeskId; }
    QString protocol() const { return _protocol; }
    bool isHost() const { return _isHost; }
    bool isConnected() const { return _isConnected; }
    // The call's media, or null for a kind without live sessions.
    LiveCall *liveCall() const { return _liveCall; }
    // The kind's content while it shows (in the box or at full size), or null.
    LiveContent *liveContent() const;
    bool isFullScreen() const;
    int elapsedSeconds() const { return _elapsedSeconds; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *_buildHeader();
    QWidget *_buildErrorPanel();
    QWidget *_buildLiveView();
    QWidget *_buildProgressView();

    void _initiateCall();
    void _listenToSignaling();
    bool _concerns(const QString &sessionId) const;
    void _startTimer();
    void _endSession();
    void _close();
    void _dispose();
    bool _isOnScreen() const { return !_disposed; }
    void _refresh();
    void _startLive();
    void _endLive();
    void _showContent();
    void _describeMedia();
    void _toggleFullScreen();
    void _leaveFullScreen();

    const QString _targetName;
    const QString _targetDeskId;
    const QString _protocol;
    const bool _isHost;

    int _elapsedSeconds = 0;
    QTimer *_durationTimer = nullptr;
    bool _isConnected = false;
    std::optional<QString> _sessionId;
    QString _statusText;
    std::optional<QString> _errorText;
    const int _latencyMs = 12;
    QList<QMetaObject::Connection> _subscriptions;
    bool _disposed = false;
    QImage _shadow;

    QWidget *_statsChip = nullptr;
    QLabel *_durationLabel = nullptr;
    QPushButton *_endButton = nullptr;
    QStackedWidget *_body = nullptr;
    QWidget *_errorPanel = nullptr;
    QWidget *_liveView = nullptr;
    QWidget *_progressView = nullptr;
    QLabel *_errorLabel = nullptr;
    QLabel *_statusLabel = nullptr;
    QLabel *_statsText = nullptr;
    QWidget *_liveBox = nullptr;
    QWidget *_placeholder = nullptr;
    QLabel *_liveNotice = nullptr;
    QWidget *_liveBar = nullptr;
    QToolButton *_fullScreenButton = nullptr;
    QPointer<LiveFullScreen> _fullScreen;
    bool _contentShown = false;

    const LiveSessionKind *_kind = nullptr;
    LiveCall *_liveCall = nullptr;
    LiveContent *_content = nullptr;
    // The other party's desk ID as the server names it ("calling"), for the media messages' sender check.
    QString _peerDeskId;
    // The content's measured figures while its stream runs.
    SessionStatistics _figures;
};

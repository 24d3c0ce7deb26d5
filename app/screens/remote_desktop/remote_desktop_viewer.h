#pragma once

#include "screens/live_content.h"

#include <QElapsedTimer>
#include <QPointer>

#include <deque>

class DataChannel;
class QLabel;
class QTimer;
class RemoteScreenView;

// The viewer's side of a Remote Desktop session: the other desk's screen (RemoteScreenView) with its mouse,
// keyboard and clipboard. Ready at the first picture; the statistics chip shows the round-trip time and the
// pictures received each second while they come. When the host turns control off, a line above the
// picture says so and nothing is sent.
class MARLOX_APP_EXPORT RemoteDesktopViewer : public LiveContent {
    Q_OBJECT

public:
    RemoteDesktopViewer(const LiveContext &context, QWidget *parent = nullptr);
    ~RemoteDesktopViewer() override;

    void attach(PeerSession *session) override;

    RemoteScreenView *view() const { return _view; }
    // Pictures received in the last second.
    int framesPerSecond() const;

private:
    void _send(const QByteArray &message);
    void _onInput(const QByteArray &message);
    void _onFrame();
    void _updateFigures();

    const LiveContext _context;
    RemoteScreenView *_view;
    QLabel *_notice;
    QPointer<DataChannel> _input;
    QTimer *_figures;
    QElapsedTimer _clock;
    std::deque<qint64> _frameTimes;
    bool _ready = false;
};

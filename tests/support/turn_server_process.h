#pragma once

#include "live/ice_server.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A real coturn (turnserver) on this machine's non-loopback address and a free UDP port, checking
// time-limited credentials as the signaling server makes them (use-auth-secret). For relay-only tests.
class TurnServerProcess {
public:
    TurnServerProcess() = default;
    ~TurnServerProcess();
    TurnServerProcess(const TurnServerProcess &) = delete;
    TurnServerProcess &operator=(const TurnServerProcess &) = delete;

    static bool isInstalled();
    // Starts it on `address`; true once it is listening.
    bool start(const QString &address, const QString &secret);
    void stop();
    QString uri() const; // "turn:ADDRESS:PORT?transport=udp"
    QString secret() const { return _secret; }
    QString secretFile() const { return _secretFile; }
    // Credentials for `deskId` valid for `ttlSeconds`, as marlox-signal would hand them out.
    IceServer iceServer(const QString &deskId, int ttlSeconds = 600) const;
    // What it logged so far.
    QString log();

private:
    QProcess _process;
    QTemporaryDir _dir;
    QString _address;
    QString _secret;
    QString _secretFile;
    quint16 _port = 0;
};

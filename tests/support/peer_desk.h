#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QWebSocket>

// Another desk on a real signaling server, played by a bare WebSocket that registers through the URL
// like any client and records every message it receives.
class PeerDesk : public QObject {
public:
    // desktopUrl: "ws://127.0.0.1:<port>/desktop".
    PeerDesk(const QString &desktopUrl, const QString &deskId, const QString &name);

    // The first received message of this type at or after index `from`, or an empty object.
    QJsonObject find(const QString &type, int from = 0) const;
    bool hasType(const QString &type) const { return !find(type).isEmpty(); }
    // Like find(), waiting up to five seconds for it to arrive.
    QJsonObject waitFor(const QString &type, int from = 0);

    void send(const QJsonObject &message);
    // A call-request to the target, claiming this desk as the caller.
    void call(const QString &targetDeskId, const QString &protocol = QStringLiteral("Remote Desktop"));

    const QString deskId;
    const QString name;
    QWebSocket socket;
    QList<QJsonObject> received;
};

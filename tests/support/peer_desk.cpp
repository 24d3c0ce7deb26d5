#include "peer_desk.h"

#include <QJsonDocument>
#include <QTest>
#include <QUrl>

PeerDesk::PeerDesk(const QString &desktopUrl, const QString &deskId, const QString &name)
    : deskId(deskId)
    , name(name)
{
    QObject::connect(&socket, &QWebSocket::textMessageReceived, this,
                     [this](const QString &text) { received << QJsonDocument::fromJson(text.toUtf8()).object(); });
    socket.open(QUrl(
        desktopUrl +
        QStringLiteral("?deskId=%1&name=%2&os=macos").arg(deskId, QString::fromLatin1(QUrl::toPercentEncoding(name)))));
}

QJsonObject PeerDesk::find(const QString &type, int from) const
{
    for (int i = from; i < received.size(); ++i) {
        if (received.at(i).value(QLatin1String("type")).toString() == type)
            return received.at(i);
    }
    return {};
}

QJsonObject PeerDesk::waitFor(const QString &type, int from)
{
    // A miss returns an empty object, which the caller's comparison reports.
    (void)QTest::qWaitFor([&] { return !find(type, from).isEmpty(); }, 5000);
    return find(type, from);
}

void PeerDesk::send(const QJsonObject &message)
{
    socket.sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

void PeerDesk::call(const QString &targetDeskId, const QString &protocol)
{
    send({{QStringLiteral("type"), QStringLiteral("call-request")},
          {QStringLiteral("targetDeskId"), targetDeskId},
          {QStringLiteral("callerDeskId"), deskId},
          {QStringLiteral("callerName"), name},
          {QStringLiteral("protocol"), protocol}});
}

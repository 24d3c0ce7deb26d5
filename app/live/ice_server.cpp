#include "ice_server.h"

#include <QUrl>

#include <nlohmann/json.hpp>

namespace IceServers {

namespace {

// The schemes a desk can use, and whether each is TURN.
struct Scheme {
    QLatin1StringView name;
    bool turn;
};
// webrtcbin has no STUN over TLS: a stuns: URI is left out.
constexpr Scheme schemes[] = {
    {QLatin1StringView("stun"), false}, {QLatin1StringView("turn"), true}, {QLatin1StringView("turns"), true}};

const Scheme *schemeOf(const QString &url)
{
    const qsizetype colon = url.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return nullptr;
    const QStringView name = QStringView(url).left(colon);
    for (const Scheme &scheme : schemes) {
        if (name == scheme.name)
            return &scheme;
    }
    return nullptr;
}

QString text(const nlohmann::ordered_json &object, const char *key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

} // namespace

QList<IceServer> read(const nlohmann::ordered_json &value)
{
    QList<IceServer> servers;
    if (!value.is_array())
        return servers;
    for (const auto &entry : value) {
        if (!entry.is_object())
            continue;
        IceServer server;
        const auto urls = entry.find("urls");
        if (urls == entry.end())
            continue;
        // A single URI may come as a string, as in the browsers' form.
        const auto add = [&server](const nlohmann::ordered_json &url) {
            if (url.is_string() && schemeOf(QString::fromStdString(url.get<std::string>())))
                server.urls << QString::fromStdString(url.get<std::string>());
        };
        if (urls->is_array()) {
            for (const auto &url : *urls)
                add(url);
        } else {
            add(*urls);
        }
        if (server.urls.isEmpty())
            continue;
        server.username = text(entry, "username");
        server.credential = text(entry, "credential");
        servers << server;
    }
    return servers;
}

QString webrtcUri(const IceServer &server, const QString &url)
{
    const Scheme *scheme = schemeOf(url);
    if (!scheme)
        return {};
    QString rest = url.mid(scheme->name.size() + 1);
    if (rest.startsWith(QLatin1String("//")))
        rest = rest.mid(2);
    if (rest.isEmpty() || rest.contains(QLatin1Char('@')))
        return {};
    QString query;
    if (const qsizetype mark = rest.indexOf(QLatin1Char('?')); mark >= 0) {
        query = rest.mid(mark);
        rest.truncate(mark);
    }
    // webrtcbin wants a port; these are the defaults of RFC 7064 and 7065.
    const bool secure = scheme->name.endsWith(QLatin1Char('s'));
    const bool hasPort =
        rest.startsWith(QLatin1Char('[')) ? rest.indexOf(QLatin1String("]:")) > 0 : rest.contains(QLatin1Char(':'));
    if (!hasPort)
        rest += secure ? QStringLiteral(":5349") : QStringLiteral(":3478");
    QString uri = QString(scheme->name) + QLatin1String("://");
    if (scheme->turn) {
        if (server.username.isEmpty() || server.credential.isEmpty())
            return {};
        uri += QString::fromLatin1(QUrl::toPercentEncoding(server.username)) + QLatin1Char(':') +
               QString::fromLatin1(QUrl::toPercentEncoding(server.credential)) + QLatin1Char('@');
    } else if (!query.isEmpty()) {
        return {};
    }
    return uri + rest + query;
}

} // namespace IceServers

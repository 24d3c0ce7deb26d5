/*
 * Removes sessions from the active list and builds the labels, detail lines and notices shown for
 * sessions and recordings. Only disconnect() changes what it is given; the other functions return
 * a text and leave their arguments alone.
 */
#include "session_list.h"

#include "models/session_protocol.h"

namespace SessionList {

namespace {
QString bullet()
{
    return QStringLiteral(" \u2022 ");
}
} // namespace

qsizetype disconnect(QList<ActiveSession> &sessions, const QString &id)
{
    // Tests every session instead of stopping at the first match, so records sharing an id go
    // together. An unknown id returns 0 and leaves the list as it was.
    return sessions.removeIf([&id](const ActiveSession &session) { return session.id == id; });
}

QString activeTabLabel(qsizetype count)
{
    return QStringLiteral("Active (%1)").arg(count);
}

QString historyTabLabel(qsizetype count)
{
    return QStringLiteral("History & Recordings (%1)").arg(count);
}

QString detailLine(const ActiveSession &session)
{
    return session.protocol + bullet() + QStringLiteral("Duration: ") + session.duration + bullet() + session.encrypted;
}

QString detailLine(const Recording &recording)
{
    return recording.target + bullet() + recording.duration + bullet() + recording.size + bullet() + recording.date;
}

QString disconnectedNotice(const ActiveSession &session)
{
    return QStringLiteral("Disconnected session with ") + session.target;
}

QString playingNotice(const Recording &recording)
{
    return QStringLiteral("Playing ") + recording.title + QStringLiteral("...");
}

QString exportingNotice(const Recording &recording)
{
    return QStringLiteral("Exporting ") + recording.title + QStringLiteral(" to MP4...");
}

QString switchProtocol(const ActiveSession &)
{
    // Taken from the shared protocol table, so the text stays equal to the label a call request
    // carries.
    return SessionProtocols::all[SessionProtocols::RemoteDesktop].label;
}

} // namespace SessionList

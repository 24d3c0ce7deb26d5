#pragma once

#include "core_export.h"
#include "models/session_records.h"

#include <QList>
#include <QString>

// What the Sessions section does with its lists and what it says about them.
namespace SessionList {

// Removes every session whose `id` is `id` and returns how many went; the others keep their order.
MARLOX_CORE_EXPORT qsizetype disconnect(QList<ActiveSession> &sessions, const QString &id);

// The sub-tab labels with the present counts: "Active ({count})", "History & Recordings ({count})".
MARLOX_CORE_EXPORT QString activeTabLabel(qsizetype count);
MARLOX_CORE_EXPORT QString historyTabLabel(qsizetype count);

// "{protocol} • Duration: {duration} • {encrypted}"
MARLOX_CORE_EXPORT QString detailLine(const ActiveSession &session);
// "{target} • {duration} • {size} • {date}"
MARLOX_CORE_EXPORT QString detailLine(const Recording &recording);

// The notices of the four actions' outcomes.
MARLOX_CORE_EXPORT QString disconnectedNotice(const ActiveSession &session);
MARLOX_CORE_EXPORT QString playingNotice(const Recording &recording);
MARLOX_CORE_EXPORT QString exportingNotice(const Recording &recording);

// "Switch to Window" dials the session's address as Remote Desktop, whatever the session's own protocol.
MARLOX_CORE_EXPORT QString switchProtocol(const ActiveSession &session);

} // namespace SessionList

#pragma once

#include "app_export.h"

#include <QLatin1StringView>
#include <QString>

#include <span>

class LiveContent;
class QWidget;
struct LiveContext;

// One kind of live session, by the protocol label a call carries. A row names the media branches the
// session carries (app/media/media_branches.cpp) and the content of each side; a null content keeps the
// placeholder on that side while the session and its data channels still connect. Labels not in the table
// (a caller may send any text) get no live session: the placeholder, exactly as before.
struct LiveSessionKind {
    QLatin1StringView protocol;
    // The media branch of the pipeline, or empty for data channels only.
    QLatin1StringView mediaBranch;
    LiveContent *(*viewer)(const LiveContext &context, QWidget *parent);
    LiveContent *(*host)(const LiveContext &context, QWidget *parent);
};

namespace LiveSessionKinds {

MARLOX_APP_EXPORT std::span<const LiveSessionKind> all();
// The row of `protocol`, or null.
MARLOX_APP_EXPORT const LiveSessionKind *find(const QString &protocol);
// Tests only: another table in place of this one (an empty span brings this one back).
MARLOX_APP_EXPORT void replaceForTests(std::span<const LiveSessionKind> kinds);

} // namespace LiveSessionKinds

#pragma once

#include "core_export.h"

#include <QString>

#include <functional>

class MediaEngine;
class QObject;

// Loads the media library (libMarloxMedia.so, beside the client's libraries) the first time a live
// session needs it, never at start-up: the window comes up without GStreamer. A library that is missing,
// or that cannot run here (a GStreamer plugin is missing), gives a reason in words instead of an engine.
namespace MediaLibrary {

// Loads the library and starts GStreamer on a worker thread the first time (a plugin registry built
// afresh takes half a second or more), so the window keeps answering. `done` runs later on `context`'s
// thread, queued, with the engine or with null and the reason; not at all once `context` is gone. Once
// loaded, later calls answer with the same result, queued too.
MARLOX_CORE_EXPORT void load(QObject *context, std::function<void(MediaEngine *engine, const QString &problem)> done);
// The engine, or null with `problem` set; loads it on the calling thread when nobody did yet, and waits
// for a load under way. Loaded once; later calls return the same answer.
MARLOX_CORE_EXPORT MediaEngine *engine(QString *problem);
// Whether the library is loaded and its engine handed out (tests, and the check that start-up does not load
// it).
MARLOX_CORE_EXPORT bool isLoaded();
// Tests only: load from another path (a folder without the library, to see its absence handled).
MARLOX_CORE_EXPORT void setPathForTests(const QString &path);

} // namespace MediaLibrary

#pragma once

#include "core_export.h"

#include <QString>

class MediaEngine;

// Loads the media library (libMarloxMedia.so, beside the client's libraries) the first time a live
// session needs it, never at start-up: the window comes up without GStreamer. A library that is missing,
// or that cannot run here (a GStreamer plugin is missing), gives a reason in words instead of an engine.
namespace MediaLibrary {

// The engine, or null with `problem` set. Loaded once; later calls return the same answer.
MARLOX_CORE_EXPORT MediaEngine *engine(QString *problem);
// Whether the library is loaded (tests, and the check that start-up does not load it).
MARLOX_CORE_EXPORT bool isLoaded();
// Tests only: load from another path (a folder without the library, to see its absence handled).
MARLOX_CORE_EXPORT void setPathForTests(const QString &path);

} // namespace MediaLibrary

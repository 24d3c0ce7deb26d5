#pragma once

#include "app_export.h"

#include <QString>

// The QR code of a text saved as a PNG that phone cameras and scanners read: whole-pixel modules with four
// modules of white around the code, as the QR standard asks.
namespace QrImageFile {

// Pixels per module of the saved image.
inline constexpr int modulePixels = 12;
// White modules on every side.
inline constexpr int quietModules = 4;

// Writes the image to `path`, creating its folder when missing. The file appears whole or not at all: it is
// written beside its place and renamed over an older file only once complete. Returns the reason for a
// failure in the user's words, or an empty text when the file was written.
MARLOX_APP_EXPORT QString write(const QString &text, const QString &path);

} // namespace QrImageFile

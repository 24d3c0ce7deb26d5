#pragma once

#include "core_export.h"

#include <QString>

// The texts that carry this desk's ID to another device: two deep links into the mobile app, the share link
// on the product's public web host, and the name of the saved QR image. Each is built from the digits form of
// the displayed ID. The parameters are appended as they stand: the fixed device and desk names are the same
// on every installation.
namespace DeskLinks {

// The displayed ID ("824 631 908") with every space removed.
MARLOX_CORE_EXPORT QString digitsForm(const QString &displayDeskId);

// "marlox://desk/connect?id={digits}&device=macOS-Desk": the ID card's QR thumbnail.
MARLOX_CORE_EXPORT QString shortDeepLink(const QString &digits);
// The short link with "&name=Office-Mac": the device QR code dialog and the saved image.
MARLOX_CORE_EXPORT QString longDeepLink(const QString &digits);
// "https://{webHost}/connect?id={digits}".
MARLOX_CORE_EXPORT QString shareLink(const QString &digits, const QString &webHost);

// "Marlox-Desk-{digits}.png"; empty when the digits would make it more than one plain file name (a
// separator or a NUL from a hand-edited identity file), so that the image never lands outside its folder.
MARLOX_CORE_EXPORT QString qrImageFileName(const QString &digits);

} // namespace DeskLinks

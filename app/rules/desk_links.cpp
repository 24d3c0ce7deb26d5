/*
 * Builds each text by plain joining around the digits, which digitsForm() gets from the displayed
 * ID. The long link extends the short one, so a change to the short one reaches both.
 */
#include "desk_links.h"

namespace DeskLinks {

QString digitsForm(const QString &displayDeskId)
{
    // Works on a copy, because remove() edits the string in place.
    QString digits = displayDeskId;
    return digits.remove(QLatin1Char(' '));
}

QString shortDeepLink(const QString &digits)
{
    return QStringLiteral("marlox://desk/connect?id=") + digits + QStringLiteral("&device=macOS-Desk");
}

QString longDeepLink(const QString &digits)
{
    return shortDeepLink(digits) + QStringLiteral("&name=Office-Mac");
}

QString shareLink(const QString &digits, const QString &webHost)
{
    return QStringLiteral("https://") + webHost + QStringLiteral("/connect?id=") + digits;
}

QString qrImageFileName(const QString &digits)
{
    if (digits.contains(QLatin1Char('/')) || digits.contains(QChar(0)))
        return QString();
    return QStringLiteral("Marlox-Desk-") + digits + QStringLiteral(".png");
}

} // namespace DeskLinks

/*
 * Reads a link text into a desk ID through a chain of checks: length, URL form and scheme, fixed
 * host and path, then the id member. The first check that fails ends the reading with its own
 * sentence, so a result holds either a link or an error, not both.
 */
#include "desk_link.h"

#include <QUrl>
#include <QUrlQuery>

namespace DeskLinkParser {

namespace {

DeskLinkResult refused(const QString &why)
{
    return {.link = std::nullopt, .error = QStringLiteral("Cannot open the link: ") + why};
}

bool isDeskId(const QString &text)
{
    if (text.size() != 9 || text.front() == QLatin1Char('0'))
        return false;
    // Compares with the ASCII digits, since QChar::isDigit() would also accept the digits of other
    // scripts.
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

} // namespace

DeskLinkResult parse(const QString &text)
{
    if (text.size() > maxLinkLength)
        return refused(QStringLiteral("it is too long to be a Marlox link."));
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().compare(QLatin1String("marlox"), Qt::CaseInsensitive) != 0)
        return refused(QStringLiteral("it is not a Marlox link."));
    // QUrl gives the host in lower case.
    if (url.host() != QLatin1String("desk") || url.path() != QLatin1String("/connect") || !url.userInfo().isEmpty() ||
        url.port() != -1)
        return refused(QStringLiteral("this Marlox link does not name a desk to connect to."));
    const QUrlQuery query(url);
    // Values are decoded before the digit check, so a percent-encoded digit counts: "%38" is read
    // as 8.
    const QStringList ids = query.allQueryItemValues(QStringLiteral("id"), QUrl::FullyDecoded);
    if (ids.isEmpty())
        return refused(QStringLiteral("the link carries no desk ID."));
    if (ids.size() > 1)
        return refused(QStringLiteral("the link carries more than one desk ID."));
    if (!isDeskId(ids.front()))
        return refused(QStringLiteral("the desk ID in the link is not nine digits."));
    return {.link = DeskLink{.deskId = ids.front()}, .error = {}};
}

} // namespace DeskLinkParser

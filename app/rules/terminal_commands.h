#pragma once

#include "core_export.h"

#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <optional>

// The simulated SSH console: its banner, its sessions, its quick commands, what a command appends and
// the colour of each line. Every output is a fixed text; nothing is sent anywhere.
namespace TerminalCommands {

// Shown before every command, in the console and beside the command field (one blank after the #).
MARLOX_CORE_EXPORT QString prompt();
// The 24 lines the console starts with; blanks that align columns are part of the lines.
MARLOX_CORE_EXPORT QStringList bannerLines();
// The session chooser's entries, in order; the first is chosen at start.
MARLOX_CORE_EXPORT QStringList sessionLabels();
// The line appended when a session is chosen (the current one too).
MARLOX_CORE_EXPORT QString switchLine(const QString &label);

struct QuickCommand {
    QLatin1StringView label;
    QLatin1StringView command;
};
// The pills above the console, in order: what each shows and what it runs.
inline constexpr std::array<QuickCommand, 5> quickCommands = {{
    {QLatin1StringView("uptime"), QLatin1StringView("uptime")},
    {QLatin1StringView("uname -a"), QLatin1StringView("uname -a")},
    {QLatin1StringView("df -h"), QLatin1StringView("df -h")},
    {QLatin1StringView("systemctl status"), QLatin1StringView("systemctl status marlox-agent")},
    {QLatin1StringView("clear"), QLatin1StringView("clear")},
}};

// What one command does to the console, as one change: either the lines added at the end, or (for
// clear) the whole console replaced by them.
struct ConsoleChange {
    bool replacesAll = false;
    QStringList lines;

    bool operator==(const ConsoleChange &) const = default;
};

// The change a command makes: nothing for blanks only; otherwise the echo of the text exactly as given,
// the reply chosen by the trimmed, lower-case text (exact match: inner blanks count), and a fresh prompt.
// clear removes everything, its own echo included, and leaves the fresh prompt alone.
MARLOX_CORE_EXPORT std::optional<ConsoleChange> run(const QString &text);

// The colour family of a console line, by the first rule that fits.
enum class LineTone {
    Connection, // begins with "Connecting" or "Marlox Tunnel": cyan
    Prompt,     // begins with "root@": green
    Service,    // holds "● marlox-agent.service" or "Active: active": emerald
    Table,      // begins with "Filesystem": amber
    Plain,      // anything else: white
};
MARLOX_CORE_EXPORT LineTone lineTone(QStringView line);

} // namespace TerminalCommands

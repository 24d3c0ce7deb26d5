/*
 * Plays a console from fixed texts; no command leaves the program. Typed text goes to run(), which
 * answers with a change: lines to add, or lines that replace everything shown. lineTone() judges a
 * line by its wording alone, so the texts built here and the patterns it looks for have to stay in
 * step. The banner and each change from run() end with a bare prompt.
 */
#include "terminal_commands.h"

namespace TerminalCommands {

QString prompt()
{
    // The trailing blank separates the prompt from the typed text, which run() appends directly.
    // The "root@" start is what lineTone() recognises as a prompt.
    return QStringLiteral("root@ubuntu-server:~# ");
}

// The first two lines, the service line and the "Active: active" line get their tones from wording
// that lineTone() searches for; rewording them there or here makes them Plain.
QStringList bannerLines()
{
    // Lines 5 to 7 name the public pages of the system's maker.
    return {
        QStringLiteral("Connecting to 10.0.0.15:22 [Ubuntu 22.04.3 LTS] via Marlox Encrypted SSH Relay..."),
        QStringLiteral("Marlox Tunnel established (AES-256-GCM, ECDH Curve25519). Latency: 28ms."),
        QStringLiteral("Welcome to Ubuntu 22.04.3 LTS (GNU/Linux 5.15.0-89-generic x86_64)"),
        QString(),
        QStringLiteral(" * Documentation:  https://help.ubuntu.com"),
        QStringLiteral(" * Management:     https://landscape.canonical.com"),
        QStringLiteral(" * Support:        https://ubuntu.com/pro"),
        QString(),
        QStringLiteral("System information as of Sun Sep 27 23:38:12 UTC 2026"),
        QStringLiteral("  System load:  0.18               Processes:             142"),
        QStringLiteral("  Usage of /:   34.2% of 49.12GB   Users logged in:       1"),
        QStringLiteral("  Memory usage: 22%                IPv4 address for eth0: 10.0.0.15"),
        QString(),
        QStringLiteral("root@ubuntu-server:~# marlox-agent status"),
        QStringLiteral("\u25CF marlox-agent.service - Marlox Remote Access Agent"),
        QStringLiteral(
            "     Loaded: loaded (/etc/systemd/system/marlox-agent.service; enabled; vendor preset: enabled)"),
        QStringLiteral("     Active: active (running) since Sun 2026-09-27 21:10:04 UTC; 2h 28min ago"),
        QStringLiteral("     Main PID: 1204 (marlox-daemon)"),
        QStringLiteral("     Tasks: 8 (limit: 4651)"),
        QStringLiteral("     Memory: 24.1M"),
        QStringLiteral("     CGroup: /system.slice/marlox-agent.service"),
        QStringLiteral("             \u2514\u25001204 /usr/local/bin/marlox-daemon --node-id=srv_01"),
        QString(),
        prompt(),
    };
}

QStringList sessionLabels()
{
    return {QStringLiteral("Ubuntu-Server (10.0.0.15:22)"), QStringLiteral("Backup-Server (10.0.0.30:22)"),
            QStringLiteral("Dev-PC SSH (192.168.1.25:22)"), QStringLiteral("Local Bash Console")};
}

QString switchLine(const QString &label)
{
    return QStringLiteral("--- Switched terminal session to %1 ---").arg(label);
}

std::optional<ConsoleChange> run(const QString &text)
{
    // Only the key is trimmed and lower-cased, so " UPTIME " runs uptime while the echo keeps the
    // text as typed. Blanks inside the key stay: "df  -h" with two of them does not match "df -h".
    const QString key = text.trimmed().toLower();
    if (key.isEmpty())
        return std::nullopt;
    // Clearing leaves a single prompt and no echo of the command itself.
    if (key == QLatin1StringView("clear"))
        return ConsoleChange{.replacesAll = true, .lines = {prompt()}};

    // Every other command yields its echo, its output and a fresh prompt, in that order: uptime
    // gives three lines and df -h gives five.
    ConsoleChange change;
    change.lines << prompt() + text;
    if (key == QLatin1StringView("uptime"))
        change.lines << QStringLiteral(" 23:42:01 up 14 days, 3:12,  1 user,  load average: 0.14, 0.18, 0.15");
    else if (key == QLatin1StringView("uname -a"))
        change.lines << QStringLiteral("Linux ubuntu-server 5.15.0-89-generic #99-Ubuntu SMP Fri Nov 10 14:48:42 UTC "
                                       "2023 x86_64 x86_64 x86_64 GNU/Linux");
    else if (key == QLatin1StringView("df -h"))
        change.lines << QStringLiteral("Filesystem      Size  Used Avail Use% Mounted on")
                     << QStringLiteral("/dev/sda1        50G   17G   31G  35% /")
                     << QStringLiteral("/dev/sda2       200G   42G  148G  23% /data");
    else if (key == QLatin1StringView("help"))
        change.lines << QStringLiteral("Marlox SSH Console v1.0. Available quick commands: uptime, uname -a, df -h, "
                                       "marlox-agent status, clear");
    else
        change.lines << QStringLiteral("Command \"%1\" executed successfully on remote host [exit code: 0].").arg(text);
    change.lines << prompt();
    return change;
}

// The first match wins. The tests on the start of a line come before the search inside it, so an
// echoed command that contains "Active: active" is still a Prompt.
LineTone lineTone(QStringView line)
{
    if (line.startsWith(u"Connecting") || line.startsWith(u"Marlox Tunnel"))
        return LineTone::Connection;
    if (line.startsWith(u"root@"))
        return LineTone::Prompt;
    // Searched for anywhere in the line, because "Active: active" is indented in the banner and a
    // test on the start would miss it.
    if (line.contains(u"\u25CF marlox-agent.service") || line.contains(u"Active: active"))
        return LineTone::Service;
    if (line.startsWith(u"Filesystem"))
        return LineTone::Table;
    return LineTone::Plain;
}

} // namespace TerminalCommands

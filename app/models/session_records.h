#pragma once

#include <QList>
#include <QString>

// A remote session that is active now, as the Sessions section lists it. `id` tells records apart for
// removal; `ip` is what "Switch to Window" dials; `fps` is carried but not shown.
struct ActiveSession {
    QString id;
    QString target;
    QString protocol;
    QString ip;
    QString duration;
    QString fps;
    QString latency;
    QString encrypted;

    bool operator==(const ActiveSession &) const = default;
};

// A recorded session in the history.
struct Recording {
    QString title;
    QString target;
    QString duration;
    QString size;
    QString date;

    bool operator==(const Recording &) const = default;
};

// The sessions the Sessions section starts with.
inline QList<ActiveSession> sampleActiveSessions()
{
    return {
        {QStringLiteral("sess_991"), QStringLiteral("Office-PC (Windows 11)"),
         QStringLiteral("Remote Desktop (WebRTC H.265)"), QStringLiteral("192.168.1.10"), QStringLiteral("42m 15s"),
         QStringLiteral("60 FPS"), QStringLiteral("12ms"), QStringLiteral("AES-256-GCM")},
        {QStringLiteral("sess_992"), QStringLiteral("Ubuntu-Server (Ubuntu 22.04)"), QStringLiteral("SSH Tunnel"),
         QStringLiteral("10.0.0.15"), QStringLiteral("1h 10m"), QStringLiteral("N/A (TTY)"), QStringLiteral("24ms"),
         QStringLiteral("SSH2 / Curve25519")},
    };
}

// The recordings of the history; they never change.
inline QList<Recording> sampleRecordings()
{
    return {
        {QStringLiteral("Office MacBook Remote Desktop Session #1042"), QStringLiteral("Office MacBook (macOS Sonoma)"),
         QStringLiteral("14m 20s"), QStringLiteral("42.8 MB"), QStringLiteral("Yesterday, 4:15 PM")},
        {QStringLiteral("Production Ubuntu Server Emergency Patch #1039"), QStringLiteral("Ubuntu-Server (10.0.0.15)"),
         QStringLiteral("8m 45s"), QStringLiteral("1.2 MB"), QStringLiteral("2 days ago")},
        {QStringLiteral("Dev-PC Windows 10 Code Review #1035"), QStringLiteral("Dev-PC (192.168.1.25)"),
         QStringLiteral("35m 10s"), QStringLiteral("98.4 MB"), QStringLiteral("3 days ago")},
    };
}

#pragma once

#include "core_export.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

// This installation's permanent desk ID and the signaling server it talks to, kept in memory for the
// whole process and persisted in ~/Marlox/identity.json. Every failure is swallowed: the identity never
// stops the program, at worst the desk ID lives in memory for one run.
class MARLOX_CORE_EXPORT DeviceIdentity {
public:
    static DeviceIdentity &instance();

    static QString defaultSignalHost();
    static constexpr qint64 defaultSignalPort = 443;

    void load();
    // Reads the file only when this process has not read (or made) the identity yet.
    void ensureLoaded();
    void save();
    void updateSignalServer(const QString &host, qint64 port);

    QString formattedDeskId() const;
    // The desk ID grouped 3-3-3 when it has nine characters once spaces are removed, else as given.
    static QString formatDeskId(const QString &deskId);

    QString deskId() const { return _deskId; }
    QString signalHost() const { return _signalHost; }
    qint64 signalPort() const { return _signalPort; }

    // Where the identity file lives: $HOME/Marlox/identity.json, or under the working directory when
    // HOME is not set. Creates the folder when it is missing.
    static QString configFilePath();

    // Tests only: back to the values of a fresh process.
    void resetForTests();

private:
    DeviceIdentity();
    static QString _getConfigFile();
    static QString _generateDeskId();
    static bool _beyondSignedRange(const nlohmann::json &value);
    // Renames an unreadable file out of the way; false when that failed.
    static bool _keepUnreadable(const QString &path);

    QString _deskId;
    QString _signalHost;
    qint64 _signalPort = defaultSignalPort;
    bool _loaded = false;
};

#include "device_identity.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSysInfo>

#include <nlohmann/json.hpp>

#include <limits>
#include <random>

namespace {

const QString &machineHostName()
{
    static const QString name = QSysInfo::machineHostName();
    return name;
}

} // namespace

DeviceIdentity &DeviceIdentity::instance()
{
    static DeviceIdentity identity;
    return identity;
}

DeviceIdentity::DeviceIdentity()
    : _signalHost(defaultSignalHost())
{}

QString DeviceIdentity::defaultSignalHost()
{
    return QStringLiteral(MARLOX_DEFAULT_SIGNAL_HOST);
}

void DeviceIdentity::resetForTests()
{
    _deskId.clear();
    _signalHost = defaultSignalHost();
    _signalPort = defaultSignalPort;
    _loaded = false;
}

QString DeviceIdentity::_getConfigFile()
{
    const QByteArray home = qgetenv("HOME");
    const QString base = qEnvironmentVariableIsSet("HOME") ? QString::fromLocal8Bit(home) : QDir::currentPath();
    const QString dir = base + QStringLiteral("/Marlox");
    // A folder that cannot be created shows up later, when the file cannot be written.
    QDir().mkpath(dir);
    return dir + QStringLiteral("/identity.json");
}

QString DeviceIdentity::configFilePath()
{
    return _getConfigFile();
}

void DeviceIdentity::ensureLoaded()
{
    if (!_loaded)
        load();
}

void DeviceIdentity::load()
{
    _loaded = true;
    const QString path = _getConfigFile();
    // Any failure below ends the reading at once; the fields read so far keep their new values.
    bool unreadable = false;
    try {
        QFile file(path);
        if (file.exists()) {
            if (!file.open(QIODevice::ReadOnly))
                throw std::runtime_error("identity file cannot be opened");
            const QByteArray bytes = file.readAll();
            const auto json = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd());
            if (!json.is_object())
                throw std::runtime_error("identity file is not a JSON object");

            const auto readString = [&json](const char *key, const QString &fallback) {
                const auto it = json.find(key);
                if (it == json.end() || it->is_null())
                    return fallback;
                return QString::fromStdString(it->get<std::string>()); // throws on another type
            };
            _deskId = readString("deskId", QString());
            _signalHost = readString("signalHost", defaultSignalHost());

            const auto port = json.find("signalPort");
            if (port == json.end() || port->is_null())
                _signalPort = defaultSignalPort;
            else if (port->is_number_integer() && !_beyondSignedRange(*port))
                _signalPort = port->get<qint64>();
            else
                throw std::runtime_error("signalPort is not an integer the file can hold");
        }
    } catch (const std::exception &) {
        // Swallowed on purpose: a damaged file must never stop the program.
        unreadable = true;
    }

    if (_deskId.isEmpty()) {
        _deskId = _generateDeskId();
        // A file that could not be read may hold a desk ID the user wants back (one typo in a hand edit):
        // it is set aside, never overwritten. Where it cannot be set aside, the new ID lives in memory only.
        if (unreadable && !_keepUnreadable(path))
            return;
        save();
    }
}

bool DeviceIdentity::_beyondSignedRange(const nlohmann::json &value)
{
    // The reader keeps integers from 2^63 up as unsigned; a port cannot be one of those.
    return value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max());
}

bool DeviceIdentity::_keepUnreadable(const QString &path)
{
    const QString kept = path + QStringLiteral(".unreadable");
    QFile::remove(kept);
    if (!QFile::rename(path, kept))
        return false;
    qWarning().noquote() << QStringLiteral("[Identity] The identity file could not be read; it is kept as %1")
                                .arg(QDir::toNativeSeparators(kept));
    return true;
}

void DeviceIdentity::save()
{
    nlohmann::ordered_json json;
    json["deskId"] = _deskId.toStdString();
    json["signalHost"] = _signalHost.toStdString();
    json["signalPort"] = _signalPort;
    json["hostname"] = machineHostName().toStdString();
    const std::string text = json.dump();

    // Written to a temporary file and renamed over the old one, so a crash or a full disk mid-write can
    // never leave a truncated file and cost the user the desk ID. Failures are swallowed.
    QSaveFile file(_getConfigFile());
    // Where the folder does not let the temporary file be made but the file itself may be written, the
    // file is written in place rather than not at all.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(text.data(), static_cast<qint64>(text.size()));
    file.commit();
}

void DeviceIdentity::updateSignalServer(const QString &host, qint64 port)
{
    _signalHost = host.trimmed();
    _signalPort = port;
    save();
}

QString DeviceIdentity::formattedDeskId() const
{
    return formatDeskId(_deskId);
}

QString DeviceIdentity::formatDeskId(const QString &deskId)
{
    QString digits = deskId;
    digits.remove(QLatin1Char(' '));
    if (digits.size() != 9)
        return deskId;
    return digits.left(3) + QLatin1Char(' ') + digits.mid(3, 3) + QLatin1Char(' ') + digits.right(3);
}

QString DeviceIdentity::_generateDeskId()
{
    // Uniform over [100000000, 1000000000): nine digits, never a leading zero.
    static std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<qint64> distribution(0, 900000000 - 1);
    return QString::number(100000000 + distribution(generator));
}

/*
 * Runs a turnserver process for a test and makes credentials that it accepts. start() stores the
 * address, secret and port that uri() and iceServer() build on, so these two give usable values
 * only after it has succeeded. Server and credentials agree because both use the same secret. The
 * log file in the temporary folder tells start() when the server is ready, and log() returns its
 * content.
 */
#include "turn_server_process.h"

#include "test_support.h"

#include <QDateTime>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QStandardPaths>
#include <QTest>
#include <QUdpSocket>

// Members are destroyed in reverse order, the folder before the process, so the server is ended
// here while its files still exist.
TurnServerProcess::~TurnServerProcess()
{
    stop();
}

bool TurnServerProcess::isInstalled()
{
    return !QStandardPaths::findExecutable(QStringLiteral("turnserver")).isEmpty();
}

bool TurnServerProcess::start(const QString &address, const QString &secret)
{
    _address = address;
    _secret = secret;
    _secretFile = _dir.filePath(QStringLiteral("turn-secret"));
    // The server gets the secret as an argument below; this copy is for whoever asks for
    // secretFile().
    TestSupport::writeFile(_secretFile, secret.toUtf8() + '\n');
    // A free port: the system picks one for a socket that is then closed (coturn cannot report its own).
    {
        // The probe holds the port until its scope ends, so that scope must close before the
        // server starts.
        QUdpSocket probe;
        if (!probe.bind(QHostAddress(address), 0))
            return false;
        _port = probe.localPort();
    }
    const QString logFile = _dir.filePath(QStringLiteral("turn.log"));
    _process.setProcessChannelMode(QProcess::MergedChannels);
    _process.start(QStringLiteral("turnserver"),
                   {QStringLiteral("-n"),
                    QStringLiteral("--listening-ip=") + address,
                    QStringLiteral("--relay-ip=") + address,
                    QStringLiteral("--listening-port=%1").arg(_port),
                    QStringLiteral("--use-auth-secret"),
                    QStringLiteral("--static-auth-secret=") + secret,
                    QStringLiteral("--realm=marlox.test"),
                    QStringLiteral("--no-tls"),
                    QStringLiteral("--no-dtls"),
                    QStringLiteral("--no-tcp-relay"),
                    QStringLiteral("--no-cli"),
                    QStringLiteral("--no-multicast-peers"),
                    QStringLiteral("--relay-threads=1"),
                    QStringLiteral("--min-port=40000"),
                    QStringLiteral("--max-port=60000"),
                    QStringLiteral("--userdb=") + _dir.filePath(QStringLiteral("turndb")),
                    QStringLiteral("--pidfile=") + _dir.filePath(QStringLiteral("turn.pid")),
                    QStringLiteral("--log-file=") + logFile,
                    QStringLiteral("--simple-log"),
                    QStringLiteral("--no-stdout-log")});
    if (!_process.waitForStarted(5000))
        return false;
    // Listening once its log says so.
    return QTest::qWaitFor(
        [&] {
            // Until the log exists it reads as empty and the wait goes on. The state is checked
            // too, so that a server which wrote the line and then ended doesn't count as ready.
            return _process.state() == QProcess::Running &&
                   TestSupport::readFile(logFile).contains("Total General servers");
        },
        10000);
}

void TurnServerProcess::stop()
{
    TestSupport::endProcess(_process);
}

QString TurnServerProcess::uri() const
{
    return QStringLiteral("turn:%1:%2?transport=udp").arg(_address).arg(_port);
}

IceServer TurnServerProcess::iceServer(const QString &deskId, int ttlSeconds) const
{
    // The user name carries its own expiry: at second 1000, with 600 seconds to live, desk "abc"
    // becomes "1600:abc". The password is the Base64 of that name's HMAC-SHA1 under the secret,
    // which the server can work out again without a stored user.
    const QString user = QStringLiteral("%1:%2").arg(QDateTime::currentSecsSinceEpoch() + ttlSeconds).arg(deskId);
    const QByteArray password =
        QMessageAuthenticationCode::hash(user.toUtf8(), _secret.toUtf8(), QCryptographicHash::Sha1).toBase64();
    return IceServer{{uri()}, user, QString::fromLatin1(password)};
}

QString TurnServerProcess::log()
{
    return QString::fromUtf8(TestSupport::readFile(_dir.filePath(QStringLiteral("turn.log"))));
}

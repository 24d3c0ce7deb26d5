#include "single_instance.h"

#include <QCborArray>
#include <QCborValue>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QTimer>
#include <QtEndian>

namespace {

// Frames are a 4-byte big-endian length, then a CBOR array of text strings; the answer is one byte.
constexpr char received = '\x01';
constexpr int connectTimeoutMs = 1000;

} // namespace

SingleInstance::SingleInstance(const QString &identityFile, QObject *parent)
    : QObject(parent)
    , _socketPath(socketPath(identityFile))
{}

QString SingleInstance::socketPath(const QString &identityFile)
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        return {};
    // The same file reached through another spelling of its folder is the same identity.
    const QFileInfo file(identityFile);
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    const QString key = QDir::cleanPath((folder.isEmpty() ? file.absolutePath() : folder) + u'/' + file.fileName());
    // A hash keeps the name short: a socket path has room for about 100 bytes.
    const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return runtime + QStringLiteral("/marlox-desktop-") + QString::fromLatin1(hash) + QStringLiteral(".socket");
}

SingleInstance::Claim SingleInstance::claim(const QStringList &arguments, QString *error)
{
    if (_socketPath.isEmpty()) {
        // Without a runtime folder there is no place to meet: this start runs on its own.
        return Claim::first;
    }
    QLockFile lock(_socketPath + QStringLiteral(".lock"));
    lock.setStaleLockTime(0); // stale only when its process is gone
    if (!lock.tryLock(2 * answerTimeoutMs)) {
        *error = QStringLiteral("cannot take the lock %1.lock (another start of Marlox holds it)").arg(_socketPath);
        return Claim::failed;
    }

    QLocalSocket running;
    running.connectToServer(_socketPath);
    if (running.waitForConnected(connectTimeoutMs)) {
        running.write(_encode(arguments));
        if (!running.waitForBytesWritten(answerTimeoutMs) || !running.waitForReadyRead(answerTimeoutMs) ||
            running.read(1) != QByteArray(1, received)) {
            *error = QStringLiteral("Marlox is running for this identity but does not answer");
            return Claim::failed;
        }
        return Claim::handedOver;
    }

    // Nobody listens: what lies there was left by an instance that ended without cleaning up.
    QLocalServer::removeServer(_socketPath);
    _server = new QLocalServer(this);
    _server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!_server->listen(_socketPath)) {
        // The program still works; later starts just cannot find it.
        qWarning("marlox_desktop: cannot listen on %s: %s", qPrintable(_socketPath),
                 qPrintable(_server->errorString()));
        return Claim::first;
    }
    connect(_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = _server->nextPendingConnection())
            _serve(socket);
    });
    return Claim::first;
}

void SingleInstance::_serve(QLocalSocket *socket)
{
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // A start that never finishes its message is dropped.
    auto *deadline = new QTimer(socket);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, socket, &QLocalSocket::abort);
    deadline->start(answerTimeoutMs);

    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        const QByteArray head = socket->peek(4);
        if (head.size() < 4)
            return;
        const quint32 length = qFromBigEndian<quint32>(head.constData());
        if (length > maxMessageBytes) {
            socket->abort();
            return;
        }
        if (socket->bytesAvailable() < 4 + qint64(length))
            return;
        socket->skip(4);
        QCborParserError parseError;
        const QCborValue message = QCborValue::fromCbor(socket->read(length), &parseError);
        if (parseError.error != QCborError::NoError || !message.isArray()) {
            socket->abort();
            return;
        }
        QStringList arguments;
        for (const QCborValue &item : message.toArray()) {
            if (!item.isString()) {
                socket->abort();
                return;
            }
            arguments << item.toString();
        }
        // Answered once the arguments are taken care of: when the later start ends, its link is open.
        emit argumentsReceived(arguments);
        socket->write(QByteArray(1, received));
        socket->disconnectFromServer();
    });
}

QByteArray SingleInstance::_encode(const QStringList &arguments)
{
    const QByteArray body = QCborValue(QCborArray::fromStringList(arguments)).toCbor();
    QByteArray frame(4, '\0');
    qToBigEndian<quint32>(quint32(body.size()), frame.data());
    return frame + body;
}

#include "single_instance.h"

#include <QCborArray>
#include <QCborValue>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Frames are a 4-byte big-endian length, then a CBOR array of text strings; the answer is one byte.
constexpr char received = '\x01';
constexpr int connectTimeoutMs = 1000;

// The socket's address; false when the path does not fit one.
bool addressOf(const QString &path, sockaddr_un *address)
{
    const QByteArray bytes = QFile::encodeName(path);
    *address = {};
    address->sun_family = AF_UNIX;
    if (bytes.isEmpty() || size_t(bytes.size()) >= sizeof address->sun_path)
        return false;
    std::memcpy(address->sun_path, bytes.constData(), size_t(bytes.size()));
    return true;
}

// Waits until the descriptor can be read or written, for what is left of `timeoutMs` since `clock` began.
bool waitFor(int fd, short events, const QElapsedTimer &clock, int timeoutMs)
{
    for (;;) {
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0)
            return false;
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, int(left));
        if (ready > 0)
            return (entry.revents & events) != 0;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

// A later start's side: sends the frame and waits for the one-byte answer. False when the instance does
// not take it in time.
bool handOver(int fd, const QByteArray &frame, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    for (qsizetype sent = 0; sent < frame.size();) {
        if (!waitFor(fd, POLLOUT, clock, timeoutMs))
            return false;
        const ssize_t n = ::send(fd, frame.constData() + sent, size_t(frame.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno != EINTR && errno != EAGAIN)
            return false;
        sent += qMax<ssize_t>(n, 0);
    }
    char answer = 0;
    for (;;) {
        if (!waitFor(fd, POLLIN, clock, timeoutMs))
            return false;
        const ssize_t n = ::recv(fd, &answer, 1, 0);
        if (n == 1)
            return answer == received;
        if (n == 0 || (errno != EINTR && errno != EAGAIN))
            return false;
    }
}

// The lock that tells racing starts apart: an exclusive lock on a file beside the socket, which the system
// lets go of when the process holding it ends, however it ends. The file is removed when the lock is let go,
// so none is left behind; a start that was waiting on a file removed meanwhile tries again on the new one.
class StartLock {
public:
    ~StartLock()
    {
        if (_fd < 0)
            return;
        ::unlink(_path.constData());
        ::close(_fd);
    }

    bool acquire(const QString &path, int timeoutMs)
    {
        _path = QFile::encodeName(path);
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            const int fd = ::open(_path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
            if (fd < 0)
                return false;
            while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                if ((errno != EWOULDBLOCK && errno != EINTR) || clock.elapsed() >= timeoutMs) {
                    ::close(fd);
                    return false;
                }
                ::usleep(10 * 1000);
            }
            struct stat held;
            struct stat named;
            if (::fstat(fd, &held) == 0 && ::stat(_path.constData(), &named) == 0 && held.st_dev == named.st_dev &&
                held.st_ino == named.st_ino) {
                _fd = fd;
                return true;
            }
            ::close(fd);
        }
    }

private:
    QByteArray _path;
    int _fd = -1;
};

// One later start being served: its bytes so far, until its frame is whole or its deadline passes.
class Connection : public QObject {
public:
    enum class Read { more, closed };

    Connection(int fd, QObject *parent)
        : QObject(parent)
        , _fd(fd)
        , _readable(new QSocketNotifier(fd, QSocketNotifier::Read, this))
    {
        // A start that never finishes its message is dropped.
        QTimer::singleShot(SingleInstance::answerTimeoutMs, this, &Connection::end);
    }
    ~Connection() override
    {
        delete _readable;
        ::close(_fd);
    }

    QSocketNotifier *readable() const { return _readable; }

    // Takes what has arrived; `closed` once the other side has hung up or failed.
    Read read()
    {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::recv(_fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                _bytes.append(buffer, n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? Read::more : Read::closed;
        }
    }
    const QByteArray &bytes() const { return _bytes; }
    void answer() { ::send(_fd, &received, 1, MSG_NOSIGNAL | MSG_DONTWAIT); }

    // Hangs up.
    void end()
    {
        _readable->setEnabled(false);
        deleteLater();
    }

private:
    int _fd;
    QSocketNotifier *_readable;
    QByteArray _bytes;
};

// The arguments of a whole frame; nothing while it is incomplete (`bad` is set when it cannot become one).
std::optional<QStringList> parseFrame(const QByteArray &bytes, bool *bad)
{
    *bad = false;
    if (bytes.size() < 4)
        return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(bytes.constData());
    if (length > SingleInstance::maxMessageBytes) {
        *bad = true;
        return std::nullopt;
    }
    if (bytes.size() < 4 + qsizetype(length))
        return std::nullopt;
    QCborParserError parseError;
    const QCborValue message = QCborValue::fromCbor(bytes.mid(4, length), &parseError);
    *bad = true;
    if (parseError.error != QCborError::NoError || !message.isArray())
        return std::nullopt;
    QStringList arguments;
    for (const QCborValue &item : message.toArray()) {
        if (!item.isString())
            return std::nullopt;
        arguments << item.toString();
    }
    *bad = false;
    return arguments;
}

} // namespace

SingleInstance::SingleInstance(const QString &identityFile, QObject *parent)
    : QObject(parent)
    , _socketPath(socketPath(identityFile))
{}

SingleInstance::~SingleInstance()
{
    if (_listener < 0)
        return;
    delete _listening;
    ::close(_listener);
    QFile::remove(_socketPath);
}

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
    sockaddr_un address;
    if (!addressOf(_socketPath, &address)) {
        qWarning("marlox_desktop: cannot listen on %s: the path is too long for a socket", qPrintable(_socketPath));
        return Claim::first;
    }
    StartLock lock;
    if (!lock.acquire(_socketPath + QStringLiteral(".lock"), 2 * answerTimeoutMs)) {
        *error = QStringLiteral("cannot take the lock %1.lock (another start of Marlox holds it)").arg(_socketPath);
        return Claim::failed;
    }

    const int running = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (running < 0) {
        *error = QStringLiteral("cannot make a socket: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return Claim::failed;
    }
    // Connecting waits at most this long when the instance's queue of starts is full.
    const timeval connectTimeout{connectTimeoutMs / 1000, (connectTimeoutMs % 1000) * 1000};
    ::setsockopt(running, SOL_SOCKET, SO_SNDTIMEO, &connectTimeout, sizeof connectTimeout);
    int connected = -1;
    do
        connected = ::connect(running, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    while (connected != 0 && errno == EINTR);
    const int cause = errno;
    if (connected == 0) {
        ::fcntl(running, F_SETFL, ::fcntl(running, F_GETFL) | O_NONBLOCK);
        const bool taken = handOver(running, _encode(arguments), answerTimeoutMs);
        ::close(running);
        if (!taken) {
            *error = QStringLiteral("Marlox is running for this identity but does not answer");
            return Claim::failed;
        }
        return Claim::handedOver;
    }
    ::close(running);
    if (cause != ECONNREFUSED && cause != ENOENT) {
        // Somebody listens but takes no more starts (or the socket cannot be reached at all).
        *error = QStringLiteral("Marlox is running for this identity but does not answer");
        return Claim::failed;
    }

    // Nobody listens: what lies there was left by an instance that ended without cleaning up.
    QFile::remove(_socketPath);
    if (!_listen()) {
        // The program still works; later starts just cannot find it.
        qWarning("marlox_desktop: cannot listen on %s: %s", qPrintable(_socketPath), std::strerror(errno));
    }
    return Claim::first;
}

bool SingleInstance::_listen()
{
    sockaddr_un address;
    addressOf(_socketPath, &address);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    // Only this user may connect (the runtime folder is this user's alone as well).
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
        ::chmod(address.sun_path, S_IRUSR | S_IWUSR) != 0 || ::listen(fd, 16) != 0) {
        const int cause = errno;
        ::close(fd);
        errno = cause;
        return false;
    }
    _listener = fd;
    _listening = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(_listening, &QSocketNotifier::activated, this, &SingleInstance::_accept);
    return true;
}

void SingleInstance::_accept()
{
    for (;;) {
        const int connection = ::accept4(_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (connection < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        _serve(connection);
    }
}

void SingleInstance::_serve(int fd)
{
    auto *connection = new Connection(fd, this);
    connect(connection->readable(), &QSocketNotifier::activated, connection, [this, connection] {
        const Connection::Read state = connection->read();
        bool bad = false;
        const std::optional<QStringList> arguments = parseFrame(connection->bytes(), &bad);
        if (!arguments) {
            if (bad || state == Connection::Read::closed)
                connection->end();
            return;
        }
        connection->readable()->setEnabled(false);
        // Answered once the arguments are taken care of: when the later start ends, its link is open.
        emit argumentsReceived(*arguments);
        connection->answer();
        connection->end();
    });
}

QByteArray SingleInstance::_encode(const QStringList &arguments)
{
    const QByteArray body = QCborValue(QCborArray::fromStringList(arguments)).toCbor();
    QByteArray frame(4, '\0');
    qToBigEndian<quint32>(quint32(body.size()), frame.data());
    return frame + body;
}

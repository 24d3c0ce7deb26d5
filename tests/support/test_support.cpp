/*
 * Gives tests small helpers for files, child processes and the machine's network, and counts a
 * process's threads, sockets and shared memory from Linux's /proc. The counting functions keep no
 * state: each call reads the kernel's tables afresh, and a pid of 0 or less means the calling
 * process. They read those tables as text, and a folder or file that can't be opened counts as
 * empty, so a process that has gone gives 0 instead of an error.
 */
#include "test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QNetworkInterface>
#include <QSet>
#include <QtTest>

namespace TestSupport {

// A file that can't be opened and an empty file give the same result, so code that polls a file
// can call this before the file exists.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool writeFile(const QString &path, const QByteArray &content)
{
    // Opening a file for writing creates the file but not its parent folders, so they are made
    // first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(content) == content.size();
}

// The failure is recorded at the caller's `file` and `line`, but qFail doesn't leave the test
// function: the caller has to return by itself.
void reportMissing(const char *type, const QObject *root, const QString &name, const char *file, int line)
{
    const QString where =
        root->objectName().isEmpty() ? QString::fromLatin1(root->metaObject()->className()) : root->objectName();
    const QString message = QStringLiteral("No %1 named \"%2\" below %3").arg(QLatin1String(type), name, where);
    QTest::qFail(qPrintable(message), file, line);
}

QString identityFilePath()
{
    // The current folder stands in only when HOME is unset; a HOME that is set but empty gives
    // "/Marlox/identity.json".
    const QString home = qEnvironmentVariableIsSet("HOME") ? qEnvironmentVariable("HOME") : QDir::currentPath();
    return home + QStringLiteral("/Marlox/identity.json");
}

QString builtProgram(const QString &name)
{
    return QStringLiteral(MARLOX_BIN_DIR) + QLatin1Char('/') + name;
}

void endProcess(QProcess &process)
{
    // Lets a caller's stop() run twice, or before anything was started, without effect.
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

QList<qint64> descendants(qint64 pid)
{
    QHash<qint64, QList<qint64>> children;
    for (const QString &name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(name));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // The program name in parentheses may hold spaces and parentheses itself, so splitting
        // starts after the last ")". For "42 (a b) S 7 42" the fields are "S", "7" and "42", and
        // fields[1] is the parent, 7.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            children[fields[1].toLongLong()] << name.toLongLong();
    }
    QList<qint64> found;
    QList<qint64> queue{pid};
    while (!queue.isEmpty()) {
        // value() gives an empty list for a process without children, which ends that branch.
        for (const qint64 child : children.value(queue.takeLast())) {
            found << child;
            queue << child;
        }
    }
    return found;
}

QString nonLoopbackAddress()
{
    for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
        const auto flags = interface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning) ||
            flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry &entry : interface.addressEntries()) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol && !entry.ip().isLoopback())
                return entry.ip().toString();
        }
    }
    return {};
}

namespace {

QString procFolder(qint64 pid)
{
    return pid > 0 ? QStringLiteral("/proc/%1").arg(pid) : QStringLiteral("/proc/self");
}

} // namespace

int threadCount(qint64 pid)
{
    return int(QDir(procFolder(pid) + QStringLiteral("/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

QStringList threadNames(qint64 pid)
{
    QStringList names;
    const QString tasks = procFolder(pid) + QStringLiteral("/task/");
    // The kernel keeps at most 15 characters of a thread's name, so a longer one comes back cut.
    for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        names << QString::fromUtf8(readFile(tasks + task + QStringLiteral("/comm"))).trimmed();
    return names;
}

namespace {

// The process's sockets in the kernel's tables `tables`, whose inode is in column `column`.
int socketCount(qint64 pid, std::initializer_list<const char *> tables, int column)
{
    // The socket inodes of the process's descriptors, against the tables.
    QSet<QString> inodes;
    // A socket's link points to no real path, and QDir::System is what makes the iterator list
    // such broken links.
    QDirIterator fds(procFolder(pid) + QStringLiteral("/fd"), QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    while (fds.hasNext()) {
        const QString target = QFileInfo(fds.next()).symLinkTarget();
        // Qt makes the target absolute, so the marker is searched for, not expected at the start:
        // "/proc/7/fd/socket:[12345]" gives "12345" once the 8 characters of the marker and the
        // closing bracket are gone.
        if (const qsizetype open = target.indexOf(QLatin1String("socket:[")); open >= 0)
            inodes.insert(target.mid(open + 8).chopped(1));
    }
    int count = 0;
    for (const char *table : tables) {
        const QList<QByteArray> lines = readFile(procFolder(pid) + QLatin1String(table)).split('\n');
        // Row 0 is the heading. The tables cover the whole network namespace, so only rows whose
        // inode the process holds count.
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QList<QByteArray> fields = lines.at(i).simplified().split(' ');
            if (fields.size() > column && inodes.contains(QString::fromLatin1(fields.at(column))))
                ++count;
        }
    }
    return count;
}

} // namespace

int udpSocketCount(qint64 pid)
{
    return socketCount(pid, {"/net/udp", "/net/udp6"}, 9);
}

int unixSocketCount(qint64 pid)
{
    return socketCount(pid, {"/net/unix"}, 6);
}

int sharedMemorySegments(qint64 pid)
{
    // The table lists the whole system's segments by creator, so "this process" must become a real
    // pid to compare with.
    const qint64 self = pid > 0 ? pid : QCoreApplication::applicationPid();
    const QList<QByteArray> lines = readFile(QStringLiteral("/proc/sysvipc/shm")).split('\n');
    int count = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // key shmid perms size cpid lpid nattch ...
        const QList<QByteArray> fields = lines.at(i).simplified().split(' ');
        if (fields.size() > 4 && fields.at(4).toLongLong() == self)
            ++count;
    }
    return count;
}

} // namespace TestSupport

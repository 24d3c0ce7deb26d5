#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QSocketNotifier;

// One running marlox_desktop per identity file: a second one would register the same desk ID again. The
// first start listens on a local socket in the user's runtime folder, named after the identity file's
// location; a later start with the same identity hands its arguments over that socket and ends. Desks
// with different homes (different identity files) run side by side. The socket is a plain Unix socket
// watched by the event loop: the check loads nothing of the network stack before the first frame.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Claim {
        first,      // this process is the instance: it listens for later starts
        handedOver, // the running instance has taken the arguments: this process ends
        failed,     // an instance runs but did not take them (error says why)
    };

    explicit SingleInstance(const QString &identityFile, QObject *parent = nullptr);
    // The instance stops listening and removes its socket.
    ~SingleInstance() override;

    // The socket of the instance for an identity file: "" when the user has no runtime folder.
    static QString socketPath(const QString &identityFile);

    // Becomes the instance, or hands `arguments` to the one that runs. A socket left behind by an instance
    // that crashed is removed. Starts that race are told apart under a lock file beside the socket.
    Claim claim(const QStringList &arguments, QString *error);

    // Bounds on what a later start may send, and on how long either side waits for the other.
    static constexpr qsizetype maxMessageBytes = 64 * 1024;
    static constexpr int answerTimeoutMs = 5000;

signals:
    // A later start's arguments. It is answered once every listener has returned.
    void argumentsReceived(const QStringList &arguments);

private:
    bool _listen();
    void _accept();
    void _serve(int connection);
    static QByteArray _encode(const QStringList &arguments);

    QString _socketPath;
    int _listener = -1;
    QSocketNotifier *_listening = nullptr;
};

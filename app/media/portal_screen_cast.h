#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

// The screen of a desktop without an X server (a Wayland session), through the desktop portal's ScreenCast
// interface on the session bus: the portal asks the local user which screen to share (each time: right for
// a host), then hands over a PipeWire remote and the node of the stream, which pipewiresrc reads. Every
// step is asynchronous (the user may take a while); nothing here blocks the window. UI thread.
class PortalScreenCast : public QObject {
    Q_OBJECT

public:
    explicit PortalScreenCast(QObject *parent = nullptr);
    ~PortalScreenCast() override;

    // Whether the session bus has the desktop portal with a ScreenCast interface.
    static bool available();

    // Starts asking; started() or failed() follows.
    void start();

    static constexpr const char *service = "org.freedesktop.portal.Desktop";

signals:
    // The PipeWire remote (a descriptor the receiver owns) and the node of the screen's stream.
    void started(int fd, quint32 node);
    // In words for the user: declined, or what went wrong.
    void failed(const QString &problem);

private slots:
    void _onResponse(uint response, const QVariantMap &results);

private:
    enum class Step { None, CreateSession, SelectSources, Start };
    // Calls one of the interface's methods whose answer comes as a Response on a request object.
    void _request(Step step, const QString &method, QList<QVariant> arguments, QVariantMap options);
    void _openRemote(quint32 node);
    void _fail(const QString &problem);

    QString _connectionName;
    QDBusConnection _bus;
    Step _step = Step::None;
    QString _requestPath;
    QString _session;
    int _tokens = 0;
    bool _done = false;
};

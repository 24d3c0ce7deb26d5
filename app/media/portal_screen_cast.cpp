/*
 * Asks the desktop portal over D-Bus for the local screen and ends with a PipeWire descriptor and
 * a stream node. The steps form a chain: start() sends CreateSession, and _onResponse() reads
 * _step to send SelectSources, then Start, then hands the node to _openRemote(). _step and
 * _requestPath describe the one request being waited for, and _session, learnt from the first
 * answer, goes into the later calls. _done marks the outcome as told: once started() or failed()
 * has gone out, later answers and errors are ignored. The object must outlive the capture, because
 * its destructor closes the session.
 */
#include "portal_screen_cast.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QRandomGenerator>

#include <fcntl.h>
#include <unistd.h>

namespace {

const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString screenCast = QStringLiteral("org.freedesktop.portal.ScreenCast");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");

// A connection of its own to the session bus the environment names now (the library behind QtDBus reads the
// variable once per process, and a desk's session bus does not change, but a test's does).
QDBusConnection connectBus(const QString &name)
{
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    return address.isEmpty() ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, name)
                             : QDBusConnection::connectToBus(address, name);
}

// QtDBus hands back the existing connection when a name is already in use, so a fresh number keeps
// two captures from sharing one and closing it under each other.
int connectionNumber()
{
    static int number = 0;
    return ++number;
}

} // namespace

// _connectionName is declared before _bus and so is built first; swapping them in the class would
// connect with an unbuilt name.
PortalScreenCast::PortalScreenCast(QObject *parent)
    : QObject(parent)
    , _connectionName(QStringLiteral("marlox-screencast-%1").arg(connectionNumber()))
    , _bus(connectBus(_connectionName))
{}

PortalScreenCast::~PortalScreenCast()
{
    // The portal's session ends with the capture.
    if (!_session.isEmpty() && _bus.isConnected())
        _bus.asyncCall(QDBusMessage::createMethodCall(QString::fromLatin1(service), _session,
                                                      QStringLiteral("org.freedesktop.portal.Session"),
                                                      QStringLiteral("Close")));
    // _bus still holds a reference here, so the connection closes when that member is destroyed.
    QDBusConnection::disconnectFromBus(_connectionName);
}

bool PortalScreenCast::available()
{
    const QString name = QStringLiteral("marlox-screencast-probe");
    bool present = false;
    {
        // The inner block drops this reference before disconnectFromBus(), which otherwise could
        // not close the connection at once.
        QDBusConnection bus = connectBus(name);
        present = bus.isConnected() && bus.interface() &&
                  bus.interface()->isServiceRegistered(QString::fromLatin1(service)).value();
    }
    QDBusConnection::disconnectFromBus(name);
    return present;
}

void PortalScreenCast::start()
{
    // This failed() is emitted from inside start(), so receivers have to be connected before
    // calling it.
    if (!_bus.isConnected()) {
        _fail(QStringLiteral("there is no session bus to reach the screen-sharing portal"));
        return;
    }
    // This token names the session; _request() adds a separate handle_token that names the
    // request.
    _request(Step::CreateSession, QStringLiteral("CreateSession"), {},
             {{QStringLiteral("session_handle_token"),
               QStringLiteral("marlox%1").arg(QRandomGenerator::global()->generate())}});
}

void PortalScreenCast::_request(Step step, const QString &method, QList<QVariant> arguments, QVariantMap options)
{
    // The answer comes as a Response on a request object whose path the token decides: listened to before
    // the call, so that a quick answer is not missed.
    const QString token = QStringLiteral("marlox%1_%2").arg(QRandomGenerator::global()->generate()).arg(++_tokens);
    // The portal builds the path from the unique bus name without its colon and with dots as
    // underscores: ":1.42" becomes "1_42", giving a path that ends in request/1_42/ and the token.
    QString sender = _bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    // _onResponse() judges an answer by _step alone, so the previous request must no longer be
    // heard, or its answer could pass for the new step's.
    if (!_requestPath.isEmpty())
        _bus.disconnect(QString(), _requestPath, requestInterface, QStringLiteral("Response"), this,
                        SLOT(_onResponse(uint, QVariantMap)));
    _requestPath = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    _bus.connect(QString(), _requestPath, requestInterface, QStringLiteral("Response"), this,
                 SLOT(_onResponse(uint, QVariantMap)));
    _step = step;
    options.insert(QStringLiteral("handle_token"), token);
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(service), portalPath, screenCast, method);
    // The portal's methods take the options map as their last argument.
    arguments << options;
    call.setArguments(arguments);
    auto *watcher = new QDBusPendingCallWatcher(_bus.asyncCall(call), this);
    // Only an error matters here; the result of a successful call arrives later through
    // _onResponse().
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, method] {
        watcher->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
        if (reply.isError())
            _fail(QStringLiteral("the screen-sharing portal refused %1 (%2)").arg(method, reply.error().message()));
    });
}

void PortalScreenCast::_onResponse(uint response, const QVariantMap &results)
{
    // An answer can still arrive after a failure was reported; it must not restart the chain.
    if (_done)
        return;
    if (response == 1) {
        _fail(QStringLiteral("the local user declined to share the screen"));
        return;
    }
    if (response != 0) {
        _fail(QStringLiteral("the screen-sharing portal could not share the screen"));
        return;
    }
    switch (_step) {
    case Step::CreateSession:
        // Kept for the calls that follow and for the Close in the destructor.
        _session = results.value(QStringLiteral("session_handle")).toString();
        if (_session.isEmpty()) {
            _fail(QStringLiteral("the screen-sharing portal gave no session"));
            return;
        }
        // One monitor (1), chosen by the local user.
        _request(Step::SelectSources, QStringLiteral("SelectSources"), {QVariant::fromValue(QDBusObjectPath(_session))},
                 {{QStringLiteral("types"), uint(1)}, {QStringLiteral("multiple"), false}});
        break;
    case Step::SelectSources:
        _request(Step::Start, QStringLiteral("Start"), {QVariant::fromValue(QDBusObjectPath(_session)), QString()}, {});
        break;
    case Step::Start: {
        // streams: a(ua{sv}), the node of each stream first.
        quint32 node = 0;
        // Whether a stream came is tracked apart from node, so no node number has to stand for
        // "none".
        bool found = false;
        const QVariant streams = results.value(QStringLiteral("streams"));
        // A missing "streams" entry yields an invalid variant, which fails this test and ends in
        // the "shared no screen" failure.
        if (streams.canConvert<QDBusArgument>()) {
            // Const selects QDBusArgument's reading overloads; the non-const ones are for writing.
            const QDBusArgument argument = streams.value<QDBusArgument>();
            argument.beginArray();
            if (!argument.atEnd()) {
                QVariantMap properties;
                argument.beginStructure();
                argument >> node >> properties;
                argument.endStructure();
                found = true;
            }
            // The first stream is used; the others are read through so that the array is at its
            // end before endArray().
            while (!argument.atEnd()) {
                argument.beginStructure();
                quint32 other = 0;
                QVariantMap properties;
                argument >> other >> properties;
                argument.endStructure();
            }
            argument.endArray();
        }
        if (!found) {
            _fail(QStringLiteral("the screen-sharing portal shared no screen"));
            return;
        }
        _openRemote(node);
        break;
    }
    case Step::None:
        break;
    }
}

// Unlike the calls made through _request(), this one carries its result in the direct reply, so no
// Response is awaited.
void PortalScreenCast::_openRemote(quint32 node)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(service), portalPath, screenCast,
                                                       QStringLiteral("OpenPipeWireRemote"));
    call.setArguments({QVariant::fromValue(QDBusObjectPath(_session)), QVariantMap()});
    auto *watcher = new QDBusPendingCallWatcher(_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, node] {
        watcher->deleteLater();
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *watcher;
        if (reply.isError() || !reply.value().isValid()) {
            _fail(QStringLiteral("the screen-sharing portal opened no PipeWire remote"));
            return;
        }
        // The reply closes its own descriptor when it is destroyed, so the receiver gets a
        // duplicate. It is numbered 3 or above, clear of the standard streams, and is not
        // inherited by programs this process executes.
        const int fd = fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 3);
        if (fd < 0) {
            _fail(QStringLiteral("the screen-sharing portal's PipeWire remote cannot be used"));
            return;
        }
        // Set before the signal, so that nothing arriving later can report a failure after
        // success.
        _done = true;
        emit started(fd, node);
    });
}

void PortalScreenCast::_fail(const QString &problem)
{
    if (_done)
        return;
    _done = true;
    emit failed(problem);
}

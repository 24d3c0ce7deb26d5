#pragma once

#include "core_export.h"

#include <QObject>
#include <QString>
#include <QUrl>

// The connection under SignalingService: one WebSocket to the signaling server. It is made by the
// transport library (libMarloxSignalTransport.so, beside this library), which brings Qt Network and Qt
// WebSockets with it and is loaded the first time a connection is made: the window opens its connection
// after its first frame, so nothing of the network stack is loaded before the window is on screen.
class MARLOX_CORE_EXPORT SignalTransport : public QObject {
    Q_OBJECT

public:
    enum class State { Unconnected, Connecting, Connected, Closing };

    // A new transport, or null with `error` set when the library cannot be loaded. Every frame and message
    // received is bounded by `maxMessageBytes`: a larger one ends the connection as a failure.
    static SignalTransport *create(qint64 maxMessageBytes, QObject *parent, QString *error);

    virtual void open(const QUrl &url) = 0;
    // Starts the closing handshake; disconnected() follows.
    virtual void close() = 0;
    virtual State state() const = 0;
    // Sends one text message: the bytes written (its UTF-8 length when all went), or -1.
    virtual qint64 sendText(const QString &text) = 0;
    virtual QString errorString() const = 0;

signals:
    void connected();
    void disconnected();
    // An error of the connection; disconnected() may follow it or not.
    void failed();
    void textReceived(const QString &text);
    void binaryReceived();

protected:
    explicit SignalTransport(QObject *parent)
        : QObject(parent)
    {}
};

// The transport library's entry point: a new transport under `parent`, frames and messages bounded by
// `maxMessageBytes`.
using SignalTransportEntryPoint = SignalTransport *(*)(qint64 maxMessageBytes, QObject *parent);
#define MARLOX_SIGNAL_TRANSPORT_ENTRY_POINT "marlox_signal_transport"

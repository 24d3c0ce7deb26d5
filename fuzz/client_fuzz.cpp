// Feeds arbitrary bytes to the client's handling of what the signaling server sends, and to the
// encoders of what it sends back; and to the readers of a live session's messages (the negotiation that
// the server relays, the control channel, the ICE servers). The first byte picks the mode; the rest is the
// input.
#include "live/ice_server.h"
#include "live/media_wire.h"
#include "services/signaling_protocol.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// A received frame: every input gives exactly one result; only malformed ones carry a description.
void receivedFrame(const QByteArray &frame)
{
    using SignalingProtocol::MessageKind;
    const SignalingProtocol::ReceivedMessage message = SignalingProtocol::parseMessage(frame);
    check((message.kind == MessageKind::Malformed) == !message.error.isEmpty());
    switch (message.kind) {
    case MessageKind::CallAccepted:
    case MessageKind::Media: {
        // Handed on whole: it must survive being copied and written out again.
        const JsonObject copy = message.object;
        check(copy.is_object());
        check(!SignalingProtocol::plainText(copy).isEmpty());
        break;
    }
    case MessageKind::Registered:
        check(!message.deskId.isEmpty() && !message.totalOnline.isEmpty());
        break;
    default:
        break;
    }
}

// The device name goes into the URL as one component that decodes back to its UTF-8 form.
void deviceName(const QByteArray &bytes)
{
    const QString name = QString::fromUtf8(bytes);
    const QString url = SignalingProtocol::buildUrl(QStringLiteral("localhost"), 4001, QStringLiteral("1"), name);
    const qsizetype begin = url.indexOf(QLatin1String("&name=")) + 6;
    const qsizetype end = url.lastIndexOf(QLatin1String("&os=macos"));
    check(begin >= 6 && end >= begin);
    const QByteArray encoded = url.mid(begin, end - begin).toLatin1();
    check(QByteArray::fromPercentEncoding(encoded) == name.toUtf8());
    check(!encoded.contains('&') && !encoded.contains('#') && !encoded.contains(' ') && !encoded.contains('+'));
}

// Outgoing messages built from any text encode and read back unchanged.
void outgoing(const QByteArray &bytes)
{
    const QString text = QString::fromUtf8(bytes);
    const QByteArray encoded =
        SignalingProtocol::encode(SignalingProtocol::callRequest(text, text, text, QStringLiteral("SSH Terminal")));
    const JsonObject back = JsonObject::parse(encoded.toStdString());
    check(back.at("targetDeskId").get<std::string>() == text.toStdString());
    check(back.begin().key() == "type");
    receivedFrame(SignalingProtocol::encode(SignalingProtocol::hangup(text)));
}

// A negotiation message from the other desk: one result each, within the bounds the reader promises; its
// ICE servers, if it were a server's message, give URIs with one user part at most.
void mediaMessage(const QByteArray &bytes)
{
    const MediaWire::Json value = MediaWire::Json::parse(bytes.cbegin(), bytes.cend(), nullptr, false);
    const MediaWire::Message message = MediaWire::read(value);
    check((message.kind == MediaWire::Kind::Malformed) == !message.error.isEmpty());
    switch (message.kind) {
    case MediaWire::Kind::Offer:
    case MediaWire::Kind::Answer:
        check(!message.sdp.isEmpty() && message.sdp.size() <= MediaWire::maxMessageBytes);
        break;
    case MediaWire::Kind::Candidate:
        check(message.sdpMLineIndex >= 0 && message.sdpMLineIndex <= MediaWire::maxMLineIndex);
        check(!message.candidate.contains(QLatin1Char('\n')));
        break;
    case MediaWire::Kind::Ready:
        check(message.version >= 1 && message.can.size() <= MediaWire::maxCapabilities);
        break;
    default:
        break;
    }
    if (value.is_object() && value.contains("iceServers")) {
        for (const IceServer &server : IceServers::read(value["iceServers"])) {
            for (const QString &url : server.urls)
                check(IceServers::webrtcUri(server, url).count(QLatin1Char('@')) <= 1);
        }
    }
}

// The control channel: anything read as a probe is written back the same.
void controlMessage(const QByteArray &bytes)
{
    const MediaWire::ControlMessage message = MediaWire::readControl(bytes);
    if (message.kind == MediaWire::ControlKind::Ping)
        check(MediaWire::readControl(MediaWire::pong(message.seq)).seq == message.seq);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray input(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    switch (data[0] % 8) {
    case 0:
        deviceName(input);
        break;
    case 1:
        outgoing(input);
        break;
    case 2:
        mediaMessage(input);
        break;
    case 3:
        controlMessage(input);
        break;
    default:
        receivedFrame(input);
        break;
    }
    return 0;
}

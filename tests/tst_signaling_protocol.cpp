/*
 * Checks the SignalingProtocol functions that turn connection settings into a URL, received frames
 * into typed messages and outgoing calls into exact JSON bytes, without opening a connection. Most
 * checks are tables: a method ending in _data fills the rows, and the method it is named after
 * runs once per row and fetches the columns by name. Parse results carry different fields
 * depending on their kind, so payloadOf() flattens them into one string list that a row can state.
 * nestedArrays() and withMembers() build frames that sit exactly at or just past the parser's
 * limits.
 */
#include "services/signaling_protocol.h"
#include "support/test_main.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using SignalingProtocol::MessageKind;

// Qt Test stores table cells through the meta-type system, so the "kind" column needs the enum to
// be known there.
Q_DECLARE_METATYPE(MessageKind)

namespace {

// A value nested `depth` levels deep inside the object that carries it: [[...["x"]...]].
QByteArray nestedArrays(int depth)
{
    // A depth of 2 gives [["x"]], and 0 gives the bare string. The brackets balance, so a refused
    // frame is refused for its depth and not for its syntax.
    return QByteArray(depth, '[') + QByteArrayLiteral("\"x\"") + QByteArray(depth, ']');
}

// The typed payload of a parse result in one flat list, so a table row can name what it expects.
QStringList payloadOf(const SignalingProtocol::ReceivedMessage &m)
{
    // With no default label, a compiler that warns about unhandled enumerators can point out a
    // kind added later. The return after the switch serves values outside the listed cases.
    switch (m.kind) {
    case MessageKind::Ignored:
        return {};
    case MessageKind::Malformed:
        return {m.error};
    case MessageKind::Registered:
        return {m.deskId, m.totalOnline};
    case MessageKind::IncomingCall:
        return {m.incomingCall.sessionId, m.incomingCall.callerDeskId, m.incomingCall.callerName,
                m.incomingCall.protocol};
    case MessageKind::Calling:
        return {m.callingStatus.sessionId, m.callingStatus.targetDeskId, m.callingStatus.targetName};
    case MessageKind::CallAccepted:
    case MessageKind::Media:
        // Dumping the object back to compact JSON lets one string check the members, their values
        // and their order. It can equal the received frame because the rows are written without
        // spaces between tokens.
        return {QString::fromStdString(m.object.dump())};
    case MessageKind::CallRejected:
    case MessageKind::CallError:
    case MessageKind::CallEnded:
        // One field serves three kinds: the reason of a rejection, the message of an error, or the
        // session ID of a call that ended.
        return {m.text};
    }
    return {};
}

// A media message with `members` members in all, "type" included.
QByteArray withMembers(int members)
{
    // The closing brace is added last, and the loop starts at 1 because "type" is already the
    // first member. withMembers(3) gives {"type":"offer","k1":0,"k2":0}.
    QByteArray frame = QByteArrayLiteral(R"({"type":"offer")");
    for (int i = 1; i < members; ++i)
        frame += ",\"k" + QByteArray::number(i) + "\":0";
    return frame + '}';
}

} // namespace

// Qt Test finds the tests through the private slots, so a new test must be declared among them to
// run, and its table must have the same name plus _data.
class TestSignalingProtocol : public QObject {
    Q_OBJECT

private slots:
    void buildUrl_data();
    void buildUrl();
    void receivedMessage_data();
    void receivedMessage();
    void binaryFrameIsMalformed();
    void outgoingMessages_data();
    void outgoingMessages();
    void encodingRefusesInvalidUtf8();
};

void TestSignalingProtocol::buildUrl_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<qint64>("port");
    QTest::addColumn<QString>("deskId");
    QTest::addColumn<QString>("deviceName");
    QTest::addColumn<QString>("url");

    const QString id = QStringLiteral("824631908");
    const QString mac = QStringLiteral("Studio Mac");
    // The space in the name must become %20 and not a plus sign. The rows below share this tail,
    // so they differ in scheme, host and port alone.
    const QString query = QStringLiteral("/desktop?deskId=824631908&name=Studio%20Mac&os=macos");

    // Scheme and port suffix.
    QTest::newRow("localhost 4001") << u"localhost"_s << qint64(4001) << id << mac
                                    << u"ws://localhost:4001/desktop?deskId=824631908&name=Studio%20Mac&os=macos"_s;
    QTest::newRow("192 443") << u"192.168.1.5"_s << qint64(443) << id << mac << u"wss://192.168.1.5"_s + query;
    QTest::newRow("192 80") << u"192.168.1.5"_s << qint64(80) << id << mac << u"ws://192.168.1.5"_s + query;
    QTest::newRow("10 8080") << u"10.0.0.2"_s << qint64(8080) << id << mac << u"ws://10.0.0.2:8080"_s + query;
    QTest::newRow("127 443") << u"127.0.0.1"_s << qint64(443) << id << mac << u"wss://127.0.0.1"_s + query;
    QTest::newRow("127 80") << u"127.0.0.1"_s << qint64(80) << id << mac << u"ws://127.0.0.1"_s + query;
    QTest::newRow("172 is not local") << u"172.16.0.9"_s << qint64(4001) << id << mac
                                      << u"wss://172.16.0.9:4001"_s + query;
    QTest::newRow("public 443") << u"signal.example.org"_s << qint64(443) << id << mac
                                << u"wss://signal.example.org"_s + query;
    // With the suffix dropped, a wss URL means port 443, so the configured 80 does not reach the
    // connection.
    QTest::newRow("public 80 uses the secure default")
        << u"signal.example.org"_s << qint64(80) << id << mac << u"wss://signal.example.org"_s + query;
    QTest::newRow("public 4001") << u"signal.example.org"_s << qint64(4001) << id << mac
                                 << u"wss://signal.example.org:4001"_s + query;
    // Local hosts are recognised by their text alone.
    QTest::newRow("Localhost is case-sensitive")
        << u"Localhost"_s << qint64(4001) << id << mac << u"wss://Localhost:4001"_s + query;
    QTest::newRow("localhost prefix only")
        << u"localhost.example.org"_s << qint64(4001) << id << mac << u"wss://localhost.example.org:4001"_s + query;
    // The text starts with 127 but not with "127.", so it must not count as a loopback address.
    QTest::newRow("prefix needs its dot")
        << u"1270.0.0.1"_s << qint64(4001) << id << mac << u"wss://1270.0.0.1:4001"_s + query;
    // The first three characters decide, so a DNS name that begins with "10." gets ws like a 10.x
    // address.
    QTest::newRow("10. prefix of a name")
        << u"10.example.org"_s << qint64(4001) << id << mac << u"ws://10.example.org:4001"_s + query;
    // The trailing space has two effects: the text no longer equals "localhost", which changes the
    // scheme to wss, and the space lands in the URL as it is.
    QTest::newRow("host goes in unencoded")
        << u"localhost "_s << qint64(4001) << id << mac << u"wss://localhost :4001"_s + query;

    // Device name: one URI component.
    const QString prefix = QStringLiteral("ws://localhost:4001/desktop?deskId=824631908&name=");
    const QString suffix = QStringLiteral("&os=macos");
    QTest::newRow("apostrophe and tilde stay")
        << u"localhost"_s << qint64(4001) << id << u"Ann's~Mac"_s << prefix + u"Ann's~Mac"_s + suffix;
    // These marks, together with letters and digits, are the set that JavaScript's
    // encodeURIComponent leaves unescaped.
    QTest::newRow("unreserved marks stay")
        << u"localhost"_s << qint64(4001) << id << u"a-_.!~*'()Z9"_s << prefix + u"a-_.!~*'()Z9"_s + suffix;
    // A bare plus could be read as a space by a server that decodes the query like form data.
    QTest::newRow("plus is encoded") << u"localhost"_s << qint64(4001) << id << u"a+b"_s
                                     << prefix + u"a%2Bb"_s + suffix;
    QTest::newRow("reserved characters are encoded") << u"localhost"_s << qint64(4001) << id << u"a/b?c&d=e#f%g:h@i"_s
                                                     << prefix + u"a%2Fb%3Fc%26d%3De%23f%25g%3Ah%40i"_s + suffix;
    // Escapes are made per UTF-8 byte and not per character: é is C3 A9 and becomes %C3%A9, the
    // space becomes %20, and Ü is C3 9C.
    QTest::newRow("non-ASCII as UTF-8 bytes")
        << u"localhost"_s << qint64(4001) << id << u"Café Ü"_s << prefix + u"Caf%C3%A9%20%C3%9C"_s + suffix;
    // QString holds this character as two UTF-16 units. They must be converted together into the
    // four bytes F0 9F 98 80; encoding each half by itself would give different bytes.
    QTest::newRow("outside the BMP") << u"localhost"_s << qint64(4001) << id << QString::fromUtf8("\xF0\x9F\x98\x80")
                                     << prefix + u"%F0%9F%98%80"_s + suffix;
    // An empty name keeps its parameter: the URL contains "name=" followed directly by
    // "&os=macos".
    QTest::newRow("empty name") << u"localhost"_s << qint64(4001) << id << QString() << prefix + suffix;
}

void TestSignalingProtocol::buildUrl()
{
    QFETCH(QString, host);
    QFETCH(qint64, port);
    QFETCH(QString, deskId);
    QFETCH(QString, deviceName);
    QFETCH(QString, url);
    QCOMPARE(SignalingProtocol::buildUrl(host, port, deskId, deviceName), url);
}

// Each row's payload lists the fields in the order in which payloadOf() returns them, so a change
// there means changing the rows too. Ignored messages have an empty list.
void TestSignalingProtocol::receivedMessage_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<MessageKind>("kind");
    // The typed payload; for a malformed message, a text its error description must contain.
    QTest::addColumn<QStringList>("payload");

    // registered: any JSON value, shown in plain text.
    QTest::newRow("registered") << QByteArray(R"({"type":"registered","deskId":"824631908","totalOnline":3})")
                                << MessageKind::Registered << QStringList{u"824631908"_s, u"3"_s};
    // Absent and null members both come out as the text "null". A registered message is still
    // accepted then, since these values are turned into text without a check of their type.
    QTest::newRow("registered absent") << QByteArray(R"({"type":"registered"})") << MessageKind::Registered
                                       << QStringList{u"null"_s, u"null"_s};
    QTest::newRow("registered null") << QByteArray(R"({"type":"registered","deskId":null,"totalOnline":null})")
                                     << MessageKind::Registered << QStringList{u"null"_s, u"null"_s};
    // Numbers keep their JSON form, and strings in the first row come without quotes, so 824631908
    // reads the same whether it was sent as a number or as text.
    QTest::newRow("registered other types")
        << QByteArray(R"({"type":"registered","deskId":824631908,"totalOnline":2.5})") << MessageKind::Registered
        << QStringList{u"824631908"_s, u"2.5"_s};
    QTest::newRow("registered nested") << QByteArray(
                                              R"({"type":"registered","deskId":true,"totalOnline":{"a":[1,"x y"]}})")
                                       << MessageKind::Registered << QStringList{u"true"_s, uR"({"a":[1,"x y"]})"_s};

    // incoming-call and calling: required and optional strings.
    QTest::newRow("incoming-call")
        << QByteArray(R"({"type":"incoming-call","sessionId":"s1","callerDeskId":"111","callerName":"Ann's Mac",)"
                      R"("protocol":"SSH Terminal","extra":[1]})")
        << MessageKind::IncomingCall << QStringList{u"s1"_s, u"111"_s, u"Ann's Mac"_s, u"SSH Terminal"_s};
    // Names and protocol are optional and get a default, while sessionId and callerDeskId must be
    // there, as the malformed rows further down show.
    QTest::newRow("incoming-call defaults")
        << QByteArray(R"({"type":"incoming-call","sessionId":"s1","callerDeskId":"111"})") << MessageKind::IncomingCall
        << QStringList{u"s1"_s, u"111"_s, u"Remote Device"_s, u"Remote Desktop"_s};
    // For an optional member null counts as absent. For a required one it is an error.
    QTest::newRow("incoming-call null optionals")
        << QByteArray(R"({"type":"incoming-call","sessionId":"s1","callerDeskId":"111","callerName":null,)"
                      R"("protocol":null})")
        << MessageKind::IncomingCall << QStringList{u"s1"_s, u"111"_s, u"Remote Device"_s, u"Remote Desktop"_s};
    // In the raw string the escape reaches the parser as six plain characters, so it is the parser
    // that must turn it into é.
    QTest::newRow("incoming-call unicode")
        << QByteArray(R"({"type":"incoming-call","sessionId":"s1","callerDeskId":"111","callerName":"Caf\u00e9"})")
        << MessageKind::IncomingCall << QStringList{u"s1"_s, u"111"_s, u"Café"_s, u"Remote Desktop"_s};
    QTest::newRow("calling") << QByteArray(
                                    R"({"type":"calling","sessionId":"s2","targetDeskId":"222","targetName":"B"})")
                             << MessageKind::Calling << QStringList{u"s2"_s, u"222"_s, u"B"_s};
    QTest::newRow("calling default") << QByteArray(R"({"type":"calling","sessionId":"s2","targetDeskId":"222"})")
                                     << MessageKind::Calling << QStringList{u"s2"_s, u"222"_s, u"Remote Device"_s};

    // Objects handed on whole, members in their order.
    QTest::newRow("call-accepted") << QByteArray(R"({"type":"call-accepted","sessionId":"s1","z":1.0,"a":[null]})")
                                   << MessageKind::CallAccepted
                                   << QStringList{uR"({"type":"call-accepted","sessionId":"s1","z":1.0,"a":[null]})"_s};
    // Unlike incoming-call, this kind does not require a session ID: the object is passed on as it
    // came, and its receiver must cope with a missing one.
    QTest::newRow("call-accepted without session")
        << QByteArray(R"({"type":"call-accepted"})") << MessageKind::CallAccepted
        << QStringList{uR"({"type":"call-accepted"})"_s};
    // These types share one kind, so they share one row shape. The expected payload is the frame
    // itself, and the type doubles as the row's name.
    for (const char *type : {"offer", "answer", "candidate", "input", "ready"}) {
        const QByteArray frame = QByteArray(R"({"type":")") + type + QByteArray(R"(","sdp":{"v":0}})");
        QTest::newRow(type) << frame << MessageKind::Media << QStringList{QString::fromUtf8(frame)};
    }

    // One text member with its default.
    QTest::newRow("call-rejected") << QByteArray(R"({"type":"call-rejected","reason":"Busy"})")
                                   << MessageKind::CallRejected << QStringList{u"Busy"_s};
    QTest::newRow("call-rejected default") << QByteArray(R"({"type":"call-rejected"})") << MessageKind::CallRejected
                                           << QStringList{u"Declined by remote user"_s};
    QTest::newRow("call-error") << QByteArray(R"({"type":"call-error","message":"Desk offline"})")
                                << MessageKind::CallError << QStringList{u"Desk offline"_s};
    // A null message takes the default text, just as an absent reason does for call-rejected.
    QTest::newRow("call-error default") << QByteArray(R"({"type":"call-error","message":null})")
                                        << MessageKind::CallError << QStringList{u"Call error occurred"_s};
    QTest::newRow("peer-left") << QByteArray(R"({"type":"peer-left","sessionId":"s1"})") << MessageKind::CallEnded
                               << QStringList{u"s1"_s};
    // The default is an empty session ID, so whoever handles the end of a call must expect one
    // that names no session.
    QTest::newRow("peer-left default") << QByteArray(R"({"type":"peer-left"})") << MessageKind::CallEnded
                                       << QStringList{QString()};
    QTest::newRow("hangup") << QByteArray(R"({"type":"hangup","sessionId":"s 1"})") << MessageKind::CallEnded
                            << QStringList{u"s 1"_s};
    QTest::newRow("hangup default") << QByteArray(R"({"type":"hangup"})") << MessageKind::CallEnded
                                    << QStringList{QString()};

    // Ignored without a word.
    QTest::newRow("unknown type") << QByteArray(R"({"type":"welcome"})") << MessageKind::Ignored << QStringList();
    QTest::newRow("type case matters") << QByteArray(R"({"type":"Registered"})") << MessageKind::Ignored
                                       << QStringList();
    // This type is sent by the client, so it has no meaning when received and is passed over like
    // an unknown one.
    QTest::newRow("client-only type") << QByteArray(R"({"type":"call-request","targetDeskId":"1"})")
                                      << MessageKind::Ignored << QStringList();
    // A missing or null type is ignored without an error, whereas a type that is present but not a
    // string is malformed.
    QTest::newRow("no type") << QByteArray(R"({"sessionId":"s1"})") << MessageKind::Ignored << QStringList();
    QTest::newRow("null type") << QByteArray(R"({"type":null})") << MessageKind::Ignored << QStringList();
    // The type is judged before the members: a numeric sessionId would make a hangup malformed,
    // but in an unknown type nobody looks at it.
    QTest::newRow("unknown type, bad members")
        << QByteArray(R"({"type":"x","sessionId":5})") << MessageKind::Ignored << QStringList();

    // Malformed: dropped with a description.
    QTest::newRow("not JSON") << QByteArray("hello") << MessageKind::Malformed << QStringList{u"parse error"_s};
    QTest::newRow("empty") << QByteArray() << MessageKind::Malformed << QStringList{u"parse error"_s};
    QTest::newRow("truncated") << QByteArray(R"({"type":"hangup")") << MessageKind::Malformed
                               << QStringList{u"parse error"_s};
    // The frame must be one JSON value from start to end. A complete object followed by more text
    // is refused as a whole.
    QTest::newRow("trailing text") << QByteArray(R"({"type":"hangup"} x)") << MessageKind::Malformed
                                   << QStringList{u"parse error"_s};
    // This and the next two rows are valid JSON, so they must fail with a different description
    // than the parse errors above.
    QTest::newRow("array") << QByteArray(R"([{"type":"hangup"}])") << MessageKind::Malformed
                           << QStringList{u"not a JSON object"_s};
    QTest::newRow("string") << QByteArray(R"("hangup")") << MessageKind::Malformed
                            << QStringList{u"not a JSON object"_s};
    QTest::newRow("null") << QByteArray("null") << MessageKind::Malformed << QStringList{u"not a JSON object"_s};
    QTest::newRow("type not a string") << QByteArray(R"({"type":5})") << MessageKind::Malformed
                                       << QStringList{u"\"type\""_s};
    // The expected text is the member's name in its quotes, so that the description tells which
    // member was at fault.
    QTest::newRow("incoming-call no sessionId") << QByteArray(R"({"type":"incoming-call","callerDeskId":"111"})")
                                                << MessageKind::Malformed << QStringList{u"\"sessionId\""_s};
    QTest::newRow("incoming-call no callerDeskId") << QByteArray(R"({"type":"incoming-call","sessionId":"s1"})")
                                                   << MessageKind::Malformed << QStringList{u"\"callerDeskId\""_s};
    QTest::newRow("incoming-call null sessionId")
        << QByteArray(R"({"type":"incoming-call","sessionId":null,"callerDeskId":"111"})") << MessageKind::Malformed
        << QStringList{u"\"sessionId\""_s};
    QTest::newRow("incoming-call numeric sessionId")
        << QByteArray(R"({"type":"incoming-call","sessionId":7,"callerDeskId":"111"})") << MessageKind::Malformed
        << QStringList{u"\"sessionId\""_s};
    // A default replaces an absent or null value but not one of the wrong type; that makes the
    // whole message malformed.
    QTest::newRow("incoming-call numeric callerName")
        << QByteArray(R"({"type":"incoming-call","sessionId":"s1","callerDeskId":"111","callerName":7})")
        << MessageKind::Malformed << QStringList{u"\"callerName\""_s};
    QTest::newRow("incoming-call boolean protocol")
        << QByteArray(R"({"type":"incoming-call","sessionId":"s1","callerDeskId":"111","protocol":true})")
        << MessageKind::Malformed << QStringList{u"\"protocol\""_s};
    QTest::newRow("calling no targetDeskId") << QByteArray(R"({"type":"calling","sessionId":"s1"})")
                                             << MessageKind::Malformed << QStringList{u"\"targetDeskId\""_s};
    QTest::newRow("calling array targetName")
        << QByteArray(R"({"type":"calling","sessionId":"s1","targetDeskId":"2","targetName":["B"]})")
        << MessageKind::Malformed << QStringList{u"\"targetName\""_s};
    QTest::newRow("call-rejected numeric reason") << QByteArray(R"({"type":"call-rejected","reason":3})")
                                                  << MessageKind::Malformed << QStringList{u"\"reason\""_s};
    QTest::newRow("call-error object message") << QByteArray(R"({"type":"call-error","message":{}})")
                                               << MessageKind::Malformed << QStringList{u"\"message\""_s};
    QTest::newRow("peer-left numeric sessionId") << QByteArray(R"({"type":"peer-left","sessionId":1})")
                                                 << MessageKind::Malformed << QStringList{u"\"sessionId\""_s};
    // false is refused just like a number, although leaving the member out would give an empty
    // session ID.
    QTest::newRow("hangup numeric sessionId") << QByteArray(R"({"type":"hangup","sessionId":false})")
                                              << MessageKind::Malformed << QStringList{u"\"sessionId\""_s};
    // C3 begins a two-byte UTF-8 sequence, but a quote follows instead of the second byte.
    QTest::newRow("invalid UTF-8") << QByteArray("{\"type\":\"hangup\",\"sessionId\":\"\xC3\"}")
                                   << MessageKind::Malformed << QStringList{u"parse error"_s};

    // Nesting: the object itself is one level.
    QTest::newRow("nesting at the limit")
        << QByteArray(R"({"type":"call-accepted","x":)") + nestedArrays(SignalingProtocol::maxNestingDepth - 1) + '}'
        << MessageKind::CallAccepted
        << QStringList{uR"({"type":"call-accepted","x":)"_s +
                       QString::fromLatin1(nestedArrays(SignalingProtocol::maxNestingDepth - 1)) + u'}'};
    QTest::newRow("nesting past the limit")
        << QByteArray(R"({"type":"call-accepted","x":)") + nestedArrays(SignalingProtocol::maxNestingDepth) + '}'
        << MessageKind::Malformed << QStringList{u"deeper"_s};
    // Depth must be refused with an ordinary error here; a parser that recursed for each bracket
    // without a bound could run out of stack.
    QTest::newRow("very deep nesting") << QByteArray(R"({"type":"offer","x":)") + nestedArrays(200000) + '}'
                                       << MessageKind::Malformed << QStringList{u"deeper"_s};
    // The string holds 100 opening brackets, an escaped quote and a brace. The escaped quote must
    // not end the string, or the brace after it would count as another level.
    QTest::newRow("brackets in strings do not nest")
        << QByteArray(R"({"type":"hangup","sessionId":")") + QByteArray(100, '[') + QByteArray(R"(\"{"})")
        << MessageKind::CallEnded << QStringList{QString(100, u'[') + u"\"{"_s};

    // Members: every object's members together.
    QTest::newRow("members at the limit")
        << withMembers(SignalingProtocol::maxMembers) << MessageKind::Media
        << QStringList{QString::fromLatin1(withMembers(SignalingProtocol::maxMembers))};
    QTest::newRow("members past the limit")
        << withMembers(SignalingProtocol::maxMembers + 1) << MessageKind::Malformed << QStringList{u"members"_s};
    // The object has two members but 2002 colons, so a count that took colons inside strings for
    // members would be far off.
    QTest::newRow("colons in strings are not members")
        << QByteArray(R"({"type":"call-error","message":")") + QByteArray(2000, ':') + QByteArray(R"("})")
        << MessageKind::CallError << QStringList{QString(2000, u':')};
}

// Runs one frame through parseMessage() and checks the kind first, because the kind decides how
// the payload column is to be read.
void TestSignalingProtocol::receivedMessage()
{
    QFETCH(QByteArray, frame);
    QFETCH(MessageKind, kind);
    QFETCH(QStringList, payload);

    const SignalingProtocol::ReceivedMessage message = SignalingProtocol::parseMessage(frame);
    QCOMPARE(message.kind, kind);
    // Part of a description may come from the JSON library, so a fragment is enough here. A
    // malformed row therefore needs at least one payload entry, as first() must not be called on
    // an empty list.
    if (kind == MessageKind::Malformed) {
        QVERIFY2(message.error.contains(payload.first()), qPrintable(message.error));
        return;
    }
    // Applies to ignored messages as well: an empty error is what tells them from malformed ones
    // for someone who reads only the text.
    QVERIFY(message.error.isEmpty());
    QCOMPARE(payloadOf(message), payload);
}

void TestSignalingProtocol::binaryFrameIsMalformed()
{
    // The call takes no data, so the result cannot depend on what a binary frame contains. It has
    // the same form as a failed parse and can be handled in the same way.
    const SignalingProtocol::ReceivedMessage message = SignalingProtocol::binaryFrame();
    QCOMPARE(message.kind, MessageKind::Malformed);
    QVERIFY(!message.error.isEmpty());
}

// encode() runs here, while the rows are being built, and the test method compares finished bytes.
// An exception from encode() would therefore surface in this method and not in the row it belongs
// to.
void TestSignalingProtocol::outgoingMessages_data()
{
    QTest::addColumn<QByteArray>("encoded");
    QTest::addColumn<QByteArray>("expected");

    using namespace SignalingProtocol;
    // The arguments are target, caller ID, caller name and protocol. The first two are both plain
    // ID texts, so swapping them would compile, and the bytes compared here would show it.
    QTest::newRow("call-request") << encode(callRequest(u"824631908"_s, u"111222333"_s, u"Studio Mac"_s,
                                                        u"Remote Desktop"_s))
                                  << QByteArray(R"({"type":"call-request","targetDeskId":"824631908",)"
                                                R"("callerDeskId":"111222333","callerName":"Studio Mac",)"
                                                R"("protocol":"Remote Desktop"})");
    QTest::newRow("call-request escapes")
        << encode(callRequest(u"192.168.1.5"_s, u"1"_s, u"Café \"A\"\\"_s, u"SFTP File Transfer"_s))
        << QByteArray(R"({"type":"call-request","targetDeskId":"192.168.1.5",)"
                      R"("callerDeskId":"1","callerName":"Café \"A\"\\",)"
                      R"("protocol":"SFTP File Transfer"})");
    QTest::newRow("call-accepted") << encode(callAccepted(u"s 1"_s))
                                   << QByteArray(R"({"type":"call-accepted","sessionId":"s 1"})");
    // The caller supplies no reason. The fixed text is the same one the parser fills in when a
    // received call-rejected has none.
    QTest::newRow("call-rejected") << encode(callRejected(u"s1"_s))
                                   << QByteArray(R"({"type":"call-rejected","sessionId":"s1",)"
                                                 R"("reason":"Declined by remote user"})");
    QTest::newRow("hangup") << encode(hangup(u"abc"_s)) << QByteArray(R"({"type":"hangup","sessionId":"abc"})");
    // An empty session ID is still written out as a member and not left away.
    QTest::newRow("hangup empty") << encode(hangup(QString())) << QByteArray(R"({"type":"hangup","sessionId":""})");
}

void TestSignalingProtocol::outgoingMessages()
{
    QFETCH(QByteArray, encoded);
    QFETCH(QByteArray, expected);
    QCOMPARE(encoded, expected);
}

void TestSignalingProtocol::encodingRefusesInvalidUtf8()
{
    JsonObject message = SignalingProtocol::hangup(u"s1"_s);
    // The byte goes in as a std::string because it is half of a UTF-8 sequence, which a conversion
    // from QString would not produce.
    message["sessionId"] = std::string("\xC3");
    // Encoding throws instead of replacing the bad byte, so code that sends objects built
    // elsewhere has to be ready for the exception.
    QVERIFY_THROWS_EXCEPTION(JsonObject::exception, SignalingProtocol::encode(message));
}

MARLOX_TEST_MAIN(TestSignalingProtocol)
#include "tst_signaling_protocol.moc"

#include "input_wire.h"

#include "live/json_members.h"

namespace InputWire {

namespace {

using JsonMembers::boolean;
using JsonMembers::integer;
using JsonMembers::Json;
using JsonMembers::Malformed;

void position(const Json &object, Event &event)
{
    event.width = int(integer(object, "w", 1, maxSide));
    event.height = int(integer(object, "h", 1, maxSide));
    event.x = int(integer(object, "x", -maxSide, 2 * maxSide));
    event.y = int(integer(object, "y", -maxSide, 2 * maxSide));
}

Json head(const char *type)
{
    Json message = Json::object();
    message["type"] = type;
    message["version"] = version;
    return message;
}

void addPosition(Json &message, int x, int y, int width, int height)
{
    message["x"] = x;
    message["y"] = y;
    message["w"] = width;
    message["h"] = height;
}

QByteArray text(const Json &message)
{
    return QByteArray::fromStdString(message.dump());
}

} // namespace

Event read(const QByteArray &bytes)
{
    Event event;
    if (bytes.size() > maxMessageBytes) {
        event.error = QStringLiteral("the message is too large");
        return event;
    }
    const Json object = Json::parse(bytes.cbegin(), bytes.cend(), nullptr, false);
    if (!object.is_object()) {
        event.error = QStringLiteral("the message is not a JSON object");
        return event;
    }
    const auto type = object.find("type");
    if (type == object.end() || !type->is_string()) {
        event.error = QStringLiteral("the message has no type");
        return event;
    }
    const std::string &name = type->get_ref<const std::string &>();
    try {
        integer(object, "version", 1, 1 << 30);
        Kind kind = Kind::Malformed;
        if (name == "pointer") {
            position(object, event);
            kind = Kind::Pointer;
        } else if (name == "button") {
            position(object, event);
            event.button = int(integer(object, "button", 1, maxButton));
            event.down = boolean(object, "down");
            kind = Kind::Button;
        } else if (name == "wheel") {
            event.dx = int(integer(object, "dx", -maxWheel, maxWheel));
            event.dy = int(integer(object, "dy", -maxWheel, maxWheel));
            kind = Kind::Wheel;
        } else if (name == "key") {
            event.keysym = quint32(integer(object, "keysym", 1, maxKeysym));
            event.code = int(integer(object, "code", 0, maxKeyCode));
            event.down = boolean(object, "down");
            kind = Kind::Key;
        } else if (name == "release") {
            kind = Kind::Release;
        } else if (name == "control") {
            event.allowed = boolean(object, "allowed");
            kind = Kind::Control;
        } else {
            throw Malformed{QStringLiteral("unknown type")};
        }
        event.kind = kind;
    } catch (const Malformed &malformed) {
        event = Event{};
        event.error =
            QStringLiteral("\"%1\": %2").arg(QString::fromStdString(name.substr(0, 32)), malformed.description);
    }
    return event;
}

QByteArray pointer(int x, int y, int width, int height)
{
    Json message = head("pointer");
    addPosition(message, x, y, width, height);
    return text(message);
}

QByteArray button(int button, bool down, int x, int y, int width, int height)
{
    Json message = head("button");
    message["button"] = button;
    message["down"] = down;
    addPosition(message, x, y, width, height);
    return text(message);
}

QByteArray wheel(int dx, int dy)
{
    Json message = head("wheel");
    message["dx"] = dx;
    message["dy"] = dy;
    return text(message);
}

QByteArray key(quint32 keysym, int code, bool down)
{
    Json message = head("key");
    message["keysym"] = keysym;
    message["code"] = code;
    message["down"] = down;
    return text(message);
}

QByteArray release()
{
    return text(head("release"));
}

QByteArray control(bool allowed)
{
    Json message = head("control");
    message["allowed"] = allowed;
    return text(message);
}

} // namespace InputWire

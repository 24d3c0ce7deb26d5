#pragma once

// The messages of a live terminal, one per message of the session's "terminal" data channel. Binary:
//   byte 0   the wire version (1)
//   byte 1   the kind
//   then     its body:
//     Input   viewer -> host   bytes for the shell (typed, pasted, the emulator's answers), 1 to maxDataBytes
//     Output  host -> viewer   bytes the shell wrote, 1 to maxDataBytes
//     Resize  viewer -> host   columns and rows, two unsigned 16-bit numbers (big-endian), 1 to the maxima
//     Ack     viewer -> host   how many output bytes the viewer has taken in since its last Ack (32 bits):
//                              the host sends no more than its window ahead of what was acknowledged
//     Exit    host -> viewer   how the shell ended (1 byte) and its exit status or signal (32 bits)
// One reader and one writer, here; no sockets and no widgets, so both are tested and fuzzed alone. What a
// reader does not take whole (another version, an unknown kind, a size or a value out of bounds) is not a
// message at all.

#include "core_export.h"
#include "live/peer_session.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace TerminalWire {

inline constexpr quint8 version = 1;
inline constexpr qsizetype headerBytes = 2;
inline constexpr qsizetype maxDataBytes = DataChannel::maxMessageBytes - headerBytes;
// Bounds of a terminal's size: more than any screen shows, well inside what the kernel takes.
inline constexpr int maxColumns = 1000;
inline constexpr int maxRows = 500;
inline constexpr quint32 maxAck = 64 * 1024 * 1024;

enum class Kind : quint8 { Input = 1, Output = 2, Resize = 3, Ack = 4, Exit = 5 };

// How the shell ended.
enum class ExitHow : quint8 {
    Exited = 0, // it exited; `code` is its status
    Killed = 1, // a signal ended it; `code` is the signal
    Ended = 2,  // the host ended the terminal (its button, the end of the session)
    Failed = 3, // it could not be started
};

struct Message {
    Kind kind = Kind::Input;
    QByteArray data;   // Input, Output
    int columns = 0;   // Resize
    int rows = 0;      // Resize
    quint32 acked = 0; // Ack
    ExitHow how = ExitHow::Exited;
    qint32 code = 0; // Exit

    // Sent by the viewer (Input, Resize, Ack) rather than by the host (Output, Exit).
    bool fromViewer() const { return kind == Kind::Input || kind == Kind::Resize || kind == Kind::Ack; }
};

MARLOX_CORE_EXPORT std::optional<Message> read(QByteArrayView bytes);

// Each writer takes what its reader gives back; data longer than maxDataBytes, or empty, gives an empty
// array (nothing to send), as does a size out of bounds.
MARLOX_CORE_EXPORT QByteArray input(QByteArrayView data);
MARLOX_CORE_EXPORT QByteArray output(QByteArrayView data);
MARLOX_CORE_EXPORT QByteArray resize(int columns, int rows);
MARLOX_CORE_EXPORT QByteArray ack(quint32 bytes);
MARLOX_CORE_EXPORT QByteArray ended(ExitHow how, qint32 code);

} // namespace TerminalWire

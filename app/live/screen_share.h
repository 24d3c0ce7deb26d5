#pragma once

// What the client sees of a Remote Desktop session's screen branch (the media library's "screen" branch,
// PeerSession::branch): Qt Core types only, every signal on the UI thread. The viewer's side is a stream of
// decoded pictures; the host's side is the capture of its screen and the injection of the viewer's input.

#include "core_export.h"
#include "live/input_wire.h"

#include <QList>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>

#include <memory>

// One decoded picture of the other desk's screen: rows of 32-bit pixels B, G, R, x (QImage::Format_RGB32
// reads them in place). `owner` keeps the pixels alive for as long as a copy of the frame exists. `changed`
// is where it differs from the picture before (empty: everywhere).
struct ScreenFrame {
    std::shared_ptr<const void> owner;
    const uchar *pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
    QList<QRect> changed;

    bool isNull() const { return !pixels || width <= 0 || height <= 0; }
};
Q_DECLARE_METATYPE(ScreenFrame)

// The viewer's side.
class MARLOX_CORE_EXPORT ScreenStream : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    void frame(const ScreenFrame &frame);
};

// The host's side. The capture starts with the session (after the local user accepted the call) and ends
// with it.
class MARLOX_CORE_EXPORT ScreenShare : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Why this desk's screen is not shared, in words for the user; empty while it is (or is about to be).
    virtual QString problem() const = 0;
    // The size of the shared screen, once known.
    virtual QSize screenSize() const = 0;
    // Pictures sent in the last second.
    virtual int framesPerSecond() const = 0;
    // Why the viewer's input cannot reach this desk, or empty when it can.
    virtual QString controlProblem() const = 0;
    // Applies one event of the viewer (Pointer, Button, Wheel, Key, Release): positions are mapped from the
    // viewer's picture to this screen and clamped to it; keys this keyboard lacks are bound to a spare key.
    virtual void inject(const InputWire::Event &event) = 0;
    // Lets go of every key and button the viewer holds on this desk.
    virtual void releaseAll() = 0;

signals:
    // The first picture of the screen is on its way.
    void capturing(QSize size);
    // The screen cannot be shared (any more): problem() says why.
    void failed(const QString &problem);
};

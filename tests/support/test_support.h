#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#ifdef MARLOX_TEST_WIDGETS
#include <QImage>
#include <QWidget>
#endif

namespace TestSupport {

// Whether this build runs under AddressSanitizer. Its quarantine keeps freed memory, and its shadow grows
// with what is allocated, so a process's resident memory then says nothing of what the program keeps:
// tests of a memory bound hold only without it.
#ifdef __SANITIZE_ADDRESS__
inline constexpr bool addressSanitizer = true;
#else
inline constexpr bool addressSanitizer = false;
#endif

QByteArray readFile(const QString &path);
bool writeFile(const QString &path, const QByteArray &content);
// Where the identity file lives for the current HOME.
QString identityFilePath();
// Absolute path of a program built beside the tests (marlox_desktop, marlox-signal).
QString builtProgram(const QString &name);
// An IPv4 address of this machine that is not loopback (libnice gathers no loopback candidates, so two
// desks on one machine meet there), or an empty text when it has none.
QString nonLoopbackAddress();
// Ends a process the test started: SIGTERM, then SIGKILL if it is still there after a few seconds.
void endProcess(QProcess &process);
// The processes below `pid` (its children, theirs, and so on).
QList<qint64> descendants(qint64 pid);
// The threads of this process, and its UDP sockets (what a live session's ICE agent opens).
int threadCount(qint64 pid = 0);
QStringList threadNames(qint64 pid = 0);
int udpSocketCount(qint64 pid = 0);
// Its Unix-domain sockets (X connections among them), and the System V shared memory segments it created
// that still exist (an X client's MIT-SHM segment lives until both sides let go of it).
int unixSocketCount(qint64 pid = 0);
int sharedMemorySegments(qint64 pid = 0);

#ifdef MARLOX_TEST_WIDGETS
// The peak signal-to-noise ratio of `picture` against `reference` over their red, green and blue, in dB
// (infinite when they are equal); 0 when their sizes differ.
double psnr(const QImage &picture, const QImage &reference);

// The first control of type T below root whose accessible name is `name` (what a screen reader says).
template <typename T> T *findByAccessibleName(const QWidget *root, const QString &name)
{
    for (T *control : root->findChildren<T *>()) {
        if (control->accessibleName() == name)
            return control;
    }
    return nullptr;
}
#endif

#ifdef MARLOX_TEST_WIDGETS
// The three ways a person presses a control: the mouse, the keyboard (focus, then Space), or a screen
// reader's or switch device's accessibility action (Toggle for a checkable control, Press otherwise). Returns
// when the press is over (an accessibility Press on a push button clicks when its animated press ends).
enum class Activation { Click, Keyboard, AccessibleAction };
void activate(QWidget *control, Activation how);
// For data-driven tests: one row name per way.
const char *activationName(Activation how);

// Lets a resize run its course: layouts that change direction post further layout requests.
void settle();
// What a screen reader says for the control.
QString accessibleName(QWidget *control);
// Turns the mouse wheel by `delta` eighths of a degree (120 is one step; negative turns it towards the user,
// which scrolls down) over `at` in `widget`, as a mouse does: the event goes to the widget under the pointer
// and on to its parents while none takes it. Returns whether one took it.
bool turnWheel(QWidget *widget, const QPoint &at, int delta);

// The visible widgets below `root` that reach past the right edge of `viewport` (a scroll area's viewport or a
// window): content that a user cannot see. Empty when nothing is cut off.
QStringList cutOffOnTheRight(const QWidget *root, const QWidget *viewport);
#endif

void reportMissing(const char *type, const QObject *root, const QString &name, const char *file, int line);

// The first object of type T below root whose object name or accessible name is `name`. When there is
// none (a renamed widget) the test is failed with a message that names what is missing; use it through
// FIND_REQUIRED, which also leaves the test function.
template <typename T>
T *findRequired(const QObject *root, const QString &name, const char *file = __builtin_FILE(),
                int line = __builtin_LINE())
{
    for (T *object : root->findChildren<T *>()) {
        if (object->objectName() == name)
            return object;
        if constexpr (requires { object->accessibleName(); }) {
            if (object->accessibleName() == name)
                return object;
        }
    }
    reportMissing(T::staticMetaObject.className(), root, name, file, line);
    return nullptr;
}

} // namespace TestSupport

// Declares `var` as the object of type Type named `name` below `root`, or fails the test function with a
// message naming what is missing, instead of crashing on a null pointer further on.
#define FIND_REQUIRED(Type, var, root, name)                                                                           \
    Type *var = TestSupport::findRequired<Type>(root, name, __FILE__, __LINE__);                                       \
    if (!var)                                                                                                          \
    return

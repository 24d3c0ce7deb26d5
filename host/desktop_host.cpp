/*
 * Turns one start of the program into either a hand-over or a window ready to show. start()
 * settles the identity file, then the claim on it, then the window's content, so a start that
 * hands its links over builds no window. Links from the command line and from later starts meet in
 * _openLinks(), which needs the central widget that awakeFromNib() installs.
 */
#include "desktop_host.h"

#include "app_loader.h"
#include "main_window.h"
#include "single_instance.h"

#include <QGuiApplication>
#include <QScreen>

#include <cstdio>

namespace {

int fail(const QString &error)
{
    std::fprintf(stderr, "marlox_desktop: %s\n", qPrintable(error));
    return 1;
}

} // namespace

// Defined here, where SingleInstance and MainWindow are complete types: the unique_ptr members
// cannot destroy types that are only forward declared.
DesktopHost::DesktopHost() = default;
DesktopHost::~DesktopHost() = default;

QRect DesktopHost::initialFrame()
{
    QRect frame(0, 0, 1280, 800);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        // Each side is bounded separately: 1366 by 728 available gives 1280 by 728.
        frame.setSize(frame.size().boundedTo(available.size()));
        frame.moveCenter(available.center());
    }
    return frame;
}

std::optional<int> DesktopHost::start(const QStringList &links)
{
    QString error;
    const QString identityFile = appIdentityFile(&error);
    if (identityFile.isEmpty())
        return fail(error);
    _instance = std::make_unique<SingleInstance>(identityFile);
    switch (_instance->claim(links, &error)) {
    case SingleInstance::Claim::handedOver:
        return 0;
    case SingleInstance::Claim::failed:
        return fail(error);
    case SingleInstance::Claim::first:
        break;
    }

    _window = std::make_unique<MainWindow>(initialFrame());
    if (!_window->awakeFromNib(&error))
        return fail(error);
    // Connected only now because _takeOver() uses _window without checking it.
    connect(_instance.get(), &SingleInstance::argumentsReceived, this, &DesktopHost::_takeOver);
    _openLinks(links);
    return std::nullopt;
}

void DesktopHost::_takeOver(const QStringList &links)
{
    // Only the minimized bit is cleared, so a maximized window comes back maximized.
    if (_window->isMinimized())
        _window->setWindowState(_window->windowState() & ~Qt::WindowMinimized);
    _window->show();
    _window->raise();
    _window->activateWindow();
    _openLinks(links);
}

void DesktopHost::_openLinks(const QStringList &links)
{
    for (const QString &link : links)
        openAppLink(_window->centralWidget(), link);
}

#pragma once

#include <QObject>
#include <QRect>
#include <QStringList>

#include <memory>
#include <optional>

class MainWindow;
class SingleInstance;

// What marlox_desktop does once its application object exists: becomes this user's instance (or hands its
// links to the one that runs), opens the main window with App's content, and opens its links in it.
class DesktopHost : public QObject {
    Q_OBJECT

public:
    DesktopHost();
    ~DesktopHost() override;

    // Starts with the links given on the command line. Returns the exit status when the process is to end
    // now (0 once a running instance took the links; non-zero with a message on stderr on failure), or
    // nothing when the main window is ready to be shown and the event loop should run.
    std::optional<int> start(const QStringList &links);

    MainWindow *window() const { return _window.get(); }

    // The window's initial frame: 1280 by 800, or smaller on a small screen, centred.
    static QRect initialFrame();

private:
    // A later start's links: the window comes to the front and each link is opened.
    void _takeOver(const QStringList &links);
    void _openLinks(const QStringList &links);

    std::unique_ptr<SingleInstance> _instance;
    std::unique_ptr<MainWindow> _window;
};

// Transfer activity benchmark: does a Send cost the same with a thousand transfers listed as with two, and
// does the window keep answering input while Sends go on?
//   1. Filling: one File Transfer section, the size of the section in a 1280x800 window and scrolled to its
//      activity list, gets `listed` Sends one after the other; the time it takes.
//   2. One Send: that section and two more whose lists go back to 2 and to 30 records (a screenful) before
//      each round get one Send each per round, the order turning every round: the press and everything the
//      window does for it before it is idle again (layout, repaint). Medians, and the medians of the
//      per-round ratios against the screenful. Target: the long list at most 1.2x the screenful. (Against 2
//      records a Send costs more because a full list repaints a screenful of rows that move down.)
//   3. Input: the whole application window with `listed` transfers, one more Send every 10 ms for 3 s, while a
//      probe posts an input event every 10 ms and times how long the window takes to handle it. Target: worst
//      wait at most 100 ms.
//
//   transfer_list_bench [listed=1000] [rounds=200]
// Runs with the platform it is given (offscreen when there is no display). Under X11 with a session bus, the
// accessibility bus running and QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 the screen-reader bridge is on, as for a
// person who uses one (bench/README.md has the command).
#include "bench_home.h"
#include "input_probe.h"
#include "main.h"
#include "process_stats.h"
#include "screens/desktop_shell.h"
#include "screens/sections/file_transfer_section.h"
#include "services/device_identity.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using ProcessStats::median;
using ProcessStats::medianRatio;

namespace {

QAbstractButton *buttonNamed(QWidget *root, const QString &name)
{
    for (QAbstractButton *button : root->findChildren<QAbstractButton *>())
        if (button->accessibleName() == name || button->objectName() == name)
            return button;
    return nullptr;
}

// Lets the window do everything a press asked of it: posted events, layouts, the repaint.
void drain()
{
    for (int i = 0; i < 2; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

double timed(const auto &step)
{
    QElapsedTimer clock;
    clock.start();
    step();
    return double(clock.nsecsElapsed()) / 1e6;
}

// Scrolls the section's page so that the activity list is on screen, where a person watches rows come in.
void showActivity(QWidget *section)
{
    auto *page = section->findChild<QScrollArea *>();
    QWidget *activity = section->findChild<QWidget *>(QStringLiteral("activityCard"));
    if (page && activity)
        page->verticalScrollBar()->setValue(activity->mapTo(page->widget(), QPoint()).y());
    drain();
}

// One section under test, in a window the size of the section in a 1280x800 main window.
struct MeasuredSection {
    int listed; // at the start of each round; 0: grows from round to round
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    FileTransferSection *section = new FileTransferSection(window.get());
    QAbstractButton *send = nullptr;
    QAbstractButton *clear = nullptr;
    std::vector<double> ms;

    explicit MeasuredSection(int count)
        : listed(count)
    {
        window->resize(1060, 800);
        section->resize(window->size());
        window->show();
        drain();
        send = buttonNamed(section, QStringLiteral("Send database_schema.sql"));
        clear = buttonNamed(section, QStringLiteral("clearCompleted"));
        showActivity(section);
    }

    // Back to the measured length, unmeasured.
    void prepare()
    {
        if (listed == 0)
            return;
        clear->click();
        for (int i = 0; i < listed; ++i)
            send->click();
        drain();
    }
};

} // namespace

int main(int argc, char **argv)
{
    BenchHome home;
    QApplication app(argc, argv);
    // A server nobody answers: the window never connects, as on a desk without a network.
    DeviceIdentity::instance().load();
    DeviceIdentity::instance().updateSignalServer(QStringLiteral("127.0.0.1"), 1);
    const int listed = argc > 1 ? std::max(10, atoi(argv[1])) : 1000;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 200;
    // The whole window (this also installs the theme); shown for the last part only.
    QWidget *root = marlox_app_main();
    const std::string loadBefore = ProcessStats::loadAverage();

    MeasuredSection two(2), screenful(30), longList(0);
    if (!two.send || !two.clear) {
        std::fprintf(stderr, "transfer_list_bench: no Send or Clear Completed button found\n");
        return 2;
    }
    const double fillMs = timed([&] {
        for (int i = 2; i < listed; ++i) {
            longList.send->click();
            drain();
        }
    });
    MeasuredSection *sections[] = {&two, &screenful, &longList};
    for (int round = 0; round < rounds; ++round) {
        for (int turn = 0; turn < 3; ++turn) {
            MeasuredSection &s = *sections[(turn + round) % 3];
            s.prepare();
            s.ms.push_back(timed([&] {
                s.send->click();
                drain();
            }));
        }
    }
    const double ratio = medianRatio(longList.ms, screenful.ms);
    std::printf("Transfer activity benchmark, platform %s, screen-reader bridge %s\n",
                qPrintable(QGuiApplication::platformName()), QAccessible::isActive() ? "on" : "off");
    std::printf("filling the list to %d transfers, one Send at a time: %.1f s\n", listed, fillMs / 1000);
    std::printf("one Send over %d rounds, medians: with 2 listed %.2f ms (%.2fx the screenful), with 30 listed "
                "%.2f ms, with %d to %d listed %.2f ms (%.2fx the screenful; target: at most 1.2x)\n",
                rounds, median(two.ms), medianRatio(two.ms, screenful.ms), median(screenful.ms), listed,
                listed + rounds, median(longList.ms), ratio);
    std::fflush(stdout);
    for (MeasuredSection *s : sections)
        s->window.reset();

    root->resize(1280, 800);
    root->show();
    auto *shell = root->findChild<DesktopShell *>();
    QWidget *section = shell->section(Section::FileTransfer);
    shell->showSection(Section::FileTransfer);
    drain();
    QAbstractButton *send = buttonNamed(section, QStringLiteral("Send database_schema.sql"));
    for (int i = 2; i < listed; ++i)
        send->click();
    drain();
    showActivity(section);

    InputProbe probe(root);
    QTimer sender;
    sender.setInterval(10);
    int during = 0;
    QObject::connect(&sender, &QTimer::timeout, send, [&] {
        send->click();
        ++during;
    });
    sender.start();
    QTimer::singleShot(3000, &app, [&] {
        sender.stop();
        const InputProbe::Figures input = probe.figures();
        std::printf("input latency over %zu probes while %d more Sends ran (one each 10 ms, %d to %d listed): "
                    "median %.1f ms, p99 %.1f ms, worst %.1f ms (target: worst <= 100 ms)\n",
                    input.probes, during, listed, listed + during, input.median, input.p99, input.worst);
        std::printf("load average %s before, %s after\n", loadBefore.c_str(), ProcessStats::loadAverage().c_str());
        std::fflush(stdout);
        app.exit(input.probes == 0 || input.worst > 100 || ratio > 1.2 ? 1 : 0);
    });
    const int rc = app.exec();
    delete root;
    return rc;
}

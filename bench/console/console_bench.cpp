// Console benchmark: the Terminal section with 24, 10,000 and 1,000,000 lines in its console, measured
// side by side in one run (the three are taken in turn, round after round, each round starting with the next) and
// compared as ratios against the 24-line console, taken per round:
//   command         one command (the send button with "uptime") and the repaint it causes, while the
//                   console shows its end, as after every command;
//   command + jump  the same, then the jump to the end and a repaint of the whole console;
//   scroll to end   from the top to the end, with a repaint of the whole console;
// and the resident memory each line of 80 characters adds to the console.
//
//   console_bench [rounds=500]
// Runs with the platform it is given (QT_QPA_PLATFORM=offscreen when there is no display).
#include "models/console_model.h"
#include "rules/terminal_commands.h"
#include "screens/sections/console_view.h"
#include "screens/sections/terminal_section.h"
#include "theme/app_theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QScrollBar>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <string>
#include <vector>

namespace {

long residentKib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// The 1, 5 and 15 minute load averages, as uptime prints them.
std::string loadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + ", " + five + ", " + fifteen;
}

void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The median over the rounds of each round's value against the baseline's in the same round.
double medianRatio(const std::vector<double> &values, const std::vector<double> &baseline)
{
    std::vector<double> ratios;
    for (size_t round = 0; round < std::min(values.size(), baseline.size()); ++round)
        ratios.push_back(values[round] / std::max(1e-9, baseline[round]));
    return median(ratios);
}

// One console under test, in a window the size of the section in a 1280x800 main window.
struct Console {
    qsizetype lines = 0;
    std::unique_ptr<QWidget> window;
    TerminalSection *section = nullptr;
    ConsoleView *view = nullptr;
    ConsoleModel *model = nullptr;
    QLineEdit *field = nullptr;
    QToolButton *send = nullptr;
    std::vector<double> command, commandAndJump, scroll;

    explicit Console(qsizetype count)
        : lines(count)
        , window(std::make_unique<QWidget>())
    {
        window->resize(1060, 800);
        section = new TerminalSection(window.get());
        section->resize(window->size());
        view = section->findChild<ConsoleView *>(QStringLiteral("console"));
        model = qobject_cast<ConsoleModel *>(view->model());
        field = section->findChild<QLineEdit *>(QStringLiteral("commandField"));
        send = section->findChild<QToolButton *>(QStringLiteral("sendCommand"));
    }

    // Fills the console up to its count with distinct lines of 80 characters, in batches.
    void fill()
    {
        QStringList batch;
        for (qsizetype n = model->lineCount(); n < lines;) {
            batch.clear();
            for (int i = 0; i < 10000 && n < lines; ++i, ++n)
                batch << QStringLiteral("%1 ").arg(n, 9, 10, QLatin1Char('0')).leftJustified(80, QLatin1Char('.'));
            model->append(batch);
        }
    }

    // Back to the measured size (only the small console grows noticeably), shown at its end.
    void prepare()
    {
        if (lines < 1000 && model->lineCount() != lines)
            model->replaceAll(TerminalCommands::bannerLines());
        view->scrollToBottom();
        settle();
    }

    void runCommand()
    {
        field->setText(QStringLiteral("uptime"));
        send->click();
    }
};

// The three consoles, shown, filled; the memory the million lines add is measured on the way.
struct Bench {
    std::vector<std::unique_ptr<Console>> consoles;
    long addedKib = 0;
    qsizetype addedLines = 0;

    Bench()
    {
        for (const qsizetype count : {qsizetype(24), qsizetype(10000), qsizetype(1000000)})
            consoles.push_back(std::make_unique<Console>(count));
        for (auto &console : consoles) {
            console->window->show();
            settle();
        }
        Console &big = *consoles.back();
        malloc_trim(0);
        const long before = residentKib();
        addedLines = big.lines - big.model->lineCount();
        big.fill();
        settle();
        malloc_trim(0);
        addedKib = residentKib() - before;
        consoles[1]->fill();
    }
};

int timings(int rounds)
{
    Bench bench;
    const std::string loadBefore = loadAverage();
    QElapsedTimer clock;
    const auto timed = [&clock](const auto &step) {
        clock.start();
        step();
        return clock.nsecsElapsed() / 1e6;
    };
    std::vector<std::unique_ptr<Console>> &consoles = bench.consoles;
    for (int round = 0; round < rounds; ++round) {
        // Each round starts with another console, so that none is always measured first.
        for (size_t turn = 0; turn < consoles.size(); ++turn) {
            Console &c = *consoles[(turn + size_t(round)) % consoles.size()];
            c.prepare();
            c.command.push_back(timed([&] {
                c.runCommand();
                settle();
            }));
            c.prepare();
            c.commandAndJump.push_back(timed([&] {
                c.runCommand();
                c.view->scrollToBottom();
                c.view->viewport()->repaint();
                settle();
            }));
            c.prepare();
            c.view->verticalScrollBar()->setValue(0);
            settle();
            c.scroll.push_back(timed([&] {
                c.view->scrollToBottom();
                c.view->viewport()->repaint();
                settle();
            }));
        }
    }

    const Console &base = *consoles.front();
    const Console &big = *consoles.back();
    std::printf("Console benchmark, %d rounds, platform %s; load average %s before, %s after\n", rounds,
                qPrintable(QGuiApplication::platformName()), loadBefore.c_str(), loadAverage().c_str());
    std::printf("medians in ms; in brackets the median of the per-round ratios against 24 lines\n");
    std::printf("%10s  %16s  %16s  %16s\n", "lines", "command", "command + jump", "scroll to end");
    for (const auto &console : consoles) {
        const auto cell = [](const std::vector<double> &v, const std::vector<double> &b) {
            static char text[4][40];
            static int slot = 0;
            char *out = text[slot++ % 4];
            std::snprintf(out, 40, "%7.3f (%4.2fx)", median(v), medianRatio(v, b));
            return out;
        };
        std::printf("%10lld  %16s  %16s  %16s\n", static_cast<long long>(console->lines),
                    cell(console->command, base.command), cell(console->commandAndJump, base.commandAndJump),
                    cell(console->scroll, base.scroll));
    }
    std::printf("command at 1,000,000 lines, ratio of the medians: %.2fx\n",
                median(big.command) / std::max(1e-9, median(base.command)));
    std::printf("resident memory per 80-character line: %.1f bytes (%lld lines, %+ld KiB)\n",
                double(bench.addedKib) * 1024.0 / double(bench.addedLines), static_cast<long long>(bench.addedLines),
                bench.addedKib);
    const double target = medianRatio(big.command, base.command);
    std::printf("target: one command at 1,000,000 lines within 1.2x of one at 24 lines (median of the per-round "
                "ratios): %.2fx, %s\n",
                target, target <= 1.2 ? "met" : "NOT met");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppTheme::apply(app);
    return timings(argc > 1 ? std::max(1, std::atoi(argv[1])) : 500);
}

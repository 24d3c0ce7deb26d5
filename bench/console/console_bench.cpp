// Console benchmark: the Terminal section with 24, 10,000 and 1,000,000 lines in its console, measured
// side by side in one run (the three are taken in turn, round after round, each round starting with the next) and
// compared as ratios against the 24-line console, taken per round:
//   command         one command (the send button with "uptime") and the repaint it causes, while the
//                   console shows its end, as after every command;
//   command + jump  the same, then the jump to the end and a repaint of the whole console;
//   scroll to end   from the top to the end, with a repaint of the whole console;
// and the resident memory each line of 80 characters adds to the console.
//
//   console_bench [rounds=500]             timings and memory
//   console_bench instructions [samples=5]  instructions and simulated cache misses per command, under callgrind
//   console_bench typing [rounds=200]       one key typed into the command field holding 10 and 30,000 characters
// Runs with the platform it is given (QT_QPA_PLATFORM=offscreen when there is no display).
#include "callgrind.h"
#include "models/console_model.h"
#include "process_stats.h"
#include "rules/terminal_commands.h"
#include "screens/sections/command_field.h"
#include "screens/sections/console_view.h"
#include "screens/sections/terminal_section.h"
#include "theme/app_theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <malloc.h>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define CONSOLE_BENCH_CALLGRIND 1
#endif

namespace {

using ProcessStats::loadAverage;
using ProcessStats::median;
using ProcessStats::medianRatio;
using ProcessStats::residentKib;

void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// One console under test, in a window the size of the section in a 1280x800 main window.
struct Console {
    qsizetype lines = 0;
    std::unique_ptr<QWidget> window;
    TerminalSection *section = nullptr;
    ConsoleView *view = nullptr;
    ConsoleModel *model = nullptr;
    CommandField *field = nullptr;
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
        field = section->findChild<CommandField *>(QStringLiteral("commandField"));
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

// A word of five keys typed into the command field holding 10 characters, 200 (more than it shows) and 30,000, the
// three taken in turn round after round: each key's press and release and what the window does for them (the
// repaint included), per key. The field is found by its name and filled through its text property, so the same code
// measures a plain text field. The yardstick is the full field: a key there repaints a line of characters, as it does
// in the long one.
int typing(int rounds)
{
    Console console(24);
    console.window->show();
    settle();
    QWidget *field = console.section->findChild<QWidget *>(QStringLiteral("commandField"));
    field->setFocus();
    const std::vector<int> lengths{10, 200, 30000};
    std::vector<std::vector<double>> ms(lengths.size());
    QElapsedTimer clock;
    for (int round = 0; round < rounds; ++round) {
        for (size_t turn = 0; turn < lengths.size(); ++turn) {
            const size_t which = (turn + size_t(round)) % lengths.size();
            field->setProperty("text", QString(lengths[which], QLatin1Char('a')));
            settle();
            clock.start();
            for (const char key : {'b', 'c', 'd', 'e', 'f'}) {
                const QString text(QLatin1Char{key});
                QKeyEvent press(QEvent::KeyPress, Qt::Key_A + (key - 'a'), Qt::NoModifier, text);
                QApplication::sendEvent(field, &press);
                QKeyEvent release(QEvent::KeyRelease, Qt::Key_A + (key - 'a'), Qt::NoModifier, text);
                QApplication::sendEvent(field, &release);
                settle();
            }
            ms[which].push_back(double(clock.nsecsElapsed()) / 1e6 / 5);
        }
    }
    const double ratio = medianRatio(ms[2], ms[1]);
    std::printf(
        "one key of a word typed into the command field, %d rounds, platform %s, medians: with 10 characters %.3f ms, "
        "with 200 %.3f ms, with 30,000 %.3f ms; 30,000 against 200, median of the per-round ratios %.2fx "
        "(target: at most 1.2x)\n",
        rounds, qPrintable(QGuiApplication::platformName()), median(ms[0]), median(ms[1]), median(ms[2]), ratio);
    return ratio <= 1.2 ? 0 : 1;
}

#ifdef CONSOLE_BENCH_CALLGRIND

// Under callgrind: collects one command per console at a time, each dumped as a part of its own named after the
// console. The filling runs without instrumentation (fast); a few commands on each console warm the simulated
// caches; the jump that follows each command is waited out, so that no timer fires inside another measurement.
int countUnderCallgrind(int samples)
{
    Bench bench;
    std::printf("platform %s\n", qPrintable(QGuiApplication::platformName()));
    std::fflush(stdout);
    CALLGRIND_START_INSTRUMENTATION;
    const auto waitOutJump = [] {
        QEventLoop loop;
        QTimer::singleShot(TerminalSection::scrollDelayMs * 2, &loop, &QEventLoop::quit);
        loop.exec();
        settle();
    };
    for (auto &console : bench.consoles) {
        for (int i = 0; i < 2; ++i) {
            console->prepare();
            console->runCommand();
            settle();
            waitOutJump();
        }
    }
    for (int sample = 0; sample < samples; ++sample) {
        for (size_t turn = 0; turn < bench.consoles.size(); ++turn) {
            Console &c = *bench.consoles[(turn + size_t(sample)) % bench.consoles.size()];
            c.prepare();
            CALLGRIND_TOGGLE_COLLECT;
            c.runCommand();
            settle();
            CALLGRIND_TOGGLE_COLLECT;
            const std::string name = "console-lines=" + std::to_string(c.lines);
            CALLGRIND_DUMP_STATS_AT(name.c_str());
            waitOutJump();
        }
    }
    return 0;
}

// Runs this program under callgrind and prints, per console, the median over the samples of the instructions
// and of the simulated cache misses of one command. The last-level cache is set to 32 MiB (a server's L3): in a
// virtual machine, callgrind may read a size from the processor that no cache has.
int instructions(const char *samples)
{
    char folder[] = "/tmp/marlox-console-bench-XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string log = std::string(folder) + "/valgrind.log";
    std::fflush(stdout);
    const int status = Callgrind::run(Callgrind::command(
        {"--instr-atstart=no", "--collect-atstart=no", "--cache-sim=yes", "--LL=33554432,16,64", "--dump-instr=no",
         "--compress-strings=no", "--log-file=" + log, "--callgrind-out-file=" + std::string(folder) + "/callgrind.%p"},
        {self, "instructions", samples}));

    // Each part names its console in its trigger.
    std::map<long long, std::vector<Callgrind::Profile>> byConsole;
    const std::string trigger = "console-lines=";
    for (const Callgrind::Profile &profile : Callgrind::read(folder)) {
        const size_t at = profile.trigger.find(trigger);
        if (at != std::string::npos && !profile.events.empty())
            byConsole[std::atoll(profile.trigger.c_str() + at + trigger.size())].push_back(profile);
    }
    if (byConsole.empty() || status != 0) {
        std::fprintf(stderr, "console_bench: no callgrind parts (is valgrind installed?); see %s\n", log.c_str());
        return 1;
    }
    std::filesystem::remove_all(folder);

    const auto sum = [](const Callgrind::Profile &profile, std::initializer_list<const char *> names) {
        double total = 0;
        for (const char *name : names)
            total += profile.event(name);
        return total;
    };
    std::printf("one command (\"uptime\" through the send button, and its repaint) under callgrind: medians over %zu "
                "samples per console; L1 and last-level misses of the simulated caches\n",
                byConsole.begin()->second.size());
    std::printf("%10s  %14s  %8s  %12s  %10s  %10s\n", "lines", "instructions", "vs 24", "data reads", "L1 misses",
                "LL misses");
    const double base = [&] {
        std::vector<double> ir;
        for (const auto &profile : byConsole.begin()->second)
            ir.push_back(sum(profile, {"Ir"}));
        return median(ir);
    }();
    for (const auto &[lines, parts] : byConsole) {
        std::vector<double> ir, dr, d1, ll;
        for (const auto &profile : parts) {
            ir.push_back(sum(profile, {"Ir"}));
            dr.push_back(sum(profile, {"Dr"}));
            d1.push_back(sum(profile, {"I1mr", "D1mr", "D1mw"}));
            ll.push_back(sum(profile, {"ILmr", "DLmr", "DLmw"}));
        }
        std::printf("%10lld  %14.0f  %7.4fx  %12.0f  %10.0f  %10.0f\n", lines, median(ir), median(ir) / base,
                    median(dr), median(d1), median(ll));
    }
    return 0;
}

#endif

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const bool countInstructions = argc > 1 && std::strcmp(argv[1], "instructions") == 0;
    if (countInstructions) {
#ifdef CONSOLE_BENCH_CALLGRIND
        const char *samples = argc > 2 ? argv[2] : "5";
        if (!RUNNING_ON_VALGRIND) {
            return instructions(samples);
        }
        QApplication app(argc, argv);
        AppTheme::apply(app);
        return countUnderCallgrind(std::max(1, std::atoi(samples)));
#else
        std::fprintf(stderr, "console_bench: built without valgrind/callgrind.h\n");
        return 1;
#endif
    }
    QApplication app(argc, argv);
    AppTheme::apply(app);
    if (argc > 1 && std::strcmp(argv[1], "typing") == 0)
        return typing(argc > 2 ? std::max(1, std::atoi(argv[2])) : 200);
    return timings(argc > 1 ? std::max(1, std::atoi(argv[1])) : 500);
}

// Load generator for the signaling server benchmark. Works against any server that speaks the desk
// protocol on /desktop (marlox-signal, the Node.js reference relay).
//
//   signal_load idle  --port P --count N --prefix X
//       opens N idle desks X-0 ... X-(N-1), prints "ready N" once all are registered, and holds them until
//       its stdin closes (or 15 minutes pass).
//   signal_load bench --name NAME --port P --pid PID --idle N [--pairs K] [--calls C] [--per-worker W]
//       measures the server process PID: memory per idle desk (RSS growth / N, N desks held by idle
//       workers it starts), call round trips (call-request sent -> call-accepted back, the callee
//       answering at once) and routed messages per CPU-second of the server while the N desks are held.
//       Prints one line: "RESULT NAME N <bytes per idle desk> <p50 us> <p99 us> <messages per CPU-second>".
//   signal_load cluster --name NAME --ports P1,P2,... --pids PID1,PID2,... --idle N [--pairs K] [--calls C]
//       several nodes (ports) of one cluster: N idle desks on each, then K pairs whose two desks are on one
//       node and, with more than one node, K pairs whose desks are on two nodes, all placing calls at once.
//       The CPU time is that of every process in --pids (the nodes and Redis). Prints
//       "CLUSTER NAME <nodes> N <same p50> <same p99> <cross p50> <cross p99> <messages per CPU-second>".
//   signal_load recover --name NAME --port P --front F --kill PID --count N [--reconnect-ms 4000]
//       [--metrics-ports P2,P3] [--pids PID2,PID3,...] [--settle-ms 1500]
//       N desks on the node at port P (process PID), which is then killed (SIGKILL). Each desk, like the
//       client, connects again after --reconnect-ms through the load balancer at F, and again after the
//       same wait while refused. Prints "RECOVER NAME N <ms from the kill until all are registered>
//       <refused attempts> <desks held, summed over the nodes at --metrics-ports> <desks in the cluster>
//       <CPU seconds of the processes in --pids from the kill until all are back>".

#include "process_stats.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

std::map<std::string, std::string> parseArgs(int argc, char **argv, int first)
{
    std::map<std::string, std::string> args;
    for (int i = first; i + 1 < argc; i += 2)
        args[argv[i]] = argv[i + 1];
    return args;
}

std::string arg(const std::map<std::string, std::string> &args, const std::string &name,
                const std::string &fallback = {})
{
    const auto it = args.find(name);
    if (it != args.end())
        return it->second;
    if (fallback.empty()) {
        std::cerr << "signal_load: missing " << name << "\n";
        std::exit(2);
    }
    return fallback;
}

// The value of a string member in a compact JSON text, enough for the few messages the bench reads.
std::string_view member(std::string_view text, std::string_view key)
{
    std::string needle = "\"" + std::string(key) + "\":\"";
    const auto start = text.find(needle);
    if (start == std::string_view::npos)
        return {};
    const auto begin = start + needle.size();
    const auto end = text.find('"', begin);
    return end == std::string_view::npos ? std::string_view{} : text.substr(begin, end - begin);
}

// One desk: a WebSocket client that registers, hands every text message on and sends in order.
class Desk : public std::enable_shared_from_this<Desk> {
public:
    using Handler = std::function<void(std::string_view)>;

    Desk(asio::io_context &io, std::string id)
        : _ws(io)
        , _id(std::move(id))
    {}

    void open(const tcp::endpoint &server, Handler onMessage, std::function<void(bool)> onRegistered)
    {
        _onMessage = std::move(onMessage);
        _onRegistered = std::move(onRegistered);
        _ws.next_layer().async_connect(server, [self = shared_from_this(), server](const beast::error_code &ec) {
            if (ec)
                return self->_fail("connect: " + ec.message());
            beast::error_code ignored;
            self->_ws.next_layer().set_option(tcp::no_delay(true), ignored);
            self->_ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
            const std::string host = "127.0.0.1:" + std::to_string(server.port());
            self->_ws.async_handshake(host, "/desktop?deskId=" + self->_id + "&name=Bench%20Desk&os=macos",
                                      [self](const beast::error_code &ec2) {
                                          if (ec2)
                                              return self->_fail("handshake: " + ec2.message());
                                          self->_read();
                                      });
        });
    }

    // Runs once when the connection ends after the desk was registered.
    void onClosed(std::function<void()> closed) { _onClosed = std::move(closed); }

    void send(std::string text)
    {
        _queue.push_back(std::move(text));
        if (!_writing)
            _write();
    }

    const std::string &id() const { return _id; }
    // Why the last attempt failed: the error, or the close reason the server gave.
    const std::string &failure() const { return _failure; }

private:
    void _fail(std::string failure)
    {
        _failure = std::move(failure);
        if (_onRegistered) {
            auto report = std::move(_onRegistered);
            _onRegistered = nullptr;
            report(false);
        } else if (_onClosed) {
            auto closed = std::move(_onClosed);
            _onClosed = nullptr;
            closed();
        }
    }

    void _read()
    {
        _ws.async_read(_buffer, [self = shared_from_this()](const beast::error_code &ec, std::size_t) {
            if (ec) {
                const auto &reason = self->_ws.reason();
                return self->_fail(ec == websocket::error::closed
                                       ? "closed " + std::to_string(reason.code) + ": " + std::string(reason.reason)
                                       : "read: " + ec.message());
            }
            const auto data = self->_buffer.cdata();
            const std::string_view text(static_cast<const char *>(data.data()), data.size());
            if (self->_onRegistered) {
                auto report = std::move(self->_onRegistered);
                self->_onRegistered = nullptr;
                report(true); // the server speaks first: the first message is the greeting
            } else if (self->_onMessage) {
                self->_onMessage(text);
            }
            self->_buffer.consume(self->_buffer.size());
            self->_read();
        });
    }

    void _write()
    {
        _writing = true;
        _sending = std::move(_queue.front());
        _queue.erase(_queue.begin());
        _ws.async_write(asio::buffer(_sending), [self = shared_from_this()](const beast::error_code &ec, std::size_t) {
            self->_writing = false;
            if (ec)
                return;
            if (!self->_queue.empty())
                self->_write();
        });
    }

    websocket::stream<tcp::socket> _ws;
    beast::flat_buffer _buffer;
    std::string _id;
    Handler _onMessage;
    std::function<void(bool)> _onRegistered;
    std::function<void()> _onClosed;
    std::string _failure;
    std::vector<std::string> _queue;
    std::string _sending;
    bool _writing = false;
};

// Opens `count` desks with at most `inFlight` handshakes at a time; calls done(registered) at the end.
void openDesks(asio::io_context &io, const tcp::endpoint &server, const std::string &prefix, int count, int inFlight,
               std::vector<std::shared_ptr<Desk>> &desks, std::function<void(int)> done)
{
    struct State {
        int next = 0, finished = 0, registered = 0;
    };
    auto state = std::make_shared<State>();
    auto launch = std::make_shared<std::function<void()>>();
    *launch = [&io, &server, prefix, count, &desks, state, launch, done]() {
        const int index = state->next++;
        auto desk = std::make_shared<Desk>(io, prefix + "-" + std::to_string(index));
        desks.push_back(desk);
        desk->open(server, nullptr, [state, launch, count, done](bool ok) {
            state->registered += ok ? 1 : 0;
            ++state->finished;
            if (state->next < count)
                (*launch)();
            if (state->finished == count) {
                done(state->registered);
                *launch = nullptr; // breaks the self-reference
            }
        });
    };
    if (count == 0) {
        done(0);
        return;
    }
    for (int i = 0; i < std::min(count, inFlight); ++i)
        (*launch)();
}

int runIdle(const std::map<std::string, std::string> &args)
{
    const auto port = static_cast<std::uint16_t>(std::stoi(arg(args, "--port")));
    const int count = std::stoi(arg(args, "--count"));
    const std::string prefix = arg(args, "--prefix");
    asio::io_context io(1);
    const tcp::endpoint server(asio::ip::make_address("127.0.0.1"), port);
    std::vector<std::shared_ptr<Desk>> desks;
    desks.reserve(count);
    openDesks(io, server, prefix, count, 200, desks, [](int registered) {
        std::printf("ready %d\n", registered);
        std::fflush(stdout);
    });
    // Hold the desks until the parent closes our stdin, and never longer than 15 minutes.
    asio::posix::stream_descriptor input(io, ::dup(STDIN_FILENO));
    char byte;
    input.async_read_some(asio::buffer(&byte, 1), [](const beast::error_code &, std::size_t) { std::_Exit(0); });
    asio::steady_timer deadline(io, std::chrono::minutes(15));
    deadline.async_wait([](const beast::error_code &) { std::_Exit(1); });
    io.run();
    return 0;
}

double cpuSeconds(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Fields after the command name (which may hold spaces) start after the last ')'.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15) {
            stime = std::stoull(field);
            break;
        }
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

struct Worker {
    pid_t pid = 0;
    int toChild = -1; // closing it tells the worker to stop
    FILE *fromChild = nullptr;
};

Worker startWorker(const std::string &self, std::uint16_t port, int count, const std::string &prefix)
{
    int in[2], out[2];
    // Close-on-exec, so that no later worker inherits this one's stdin and keeps it from ending.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
        std::exit(3);
    Worker worker;
    worker.pid = fork();
    if (worker.pid == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        close(in[0]), close(in[1]), close(out[0]), close(out[1]);
        const std::string portText = std::to_string(port), countText = std::to_string(count);
        execl(self.c_str(), self.c_str(), "idle", "--port", portText.c_str(), "--count", countText.c_str(), "--prefix",
              prefix.c_str(), static_cast<char *>(nullptr));
        std::_Exit(127);
    }
    close(in[0]);
    close(out[1]);
    worker.toChild = in[1];
    worker.fromChild = fdopen(out[0], "r");
    return worker;
}

// One caller/callee pair of the active load: where each of the two desks connects.
struct PairPlan {
    tcp::endpoint caller;
    tcp::endpoint callee;
};

// Runs the pairs, each placing `calls` calls one after the other. Returns each pair's round trips in
// microseconds and counts the messages the servers delivered to the pairs.
std::vector<std::vector<double>> runPairs(const std::vector<PairPlan> &plans, const std::string &prefix, int calls,
                                          long &routed)
{
    const int pairs = int(plans.size());
    asio::io_context io(1);
    std::vector<std::shared_ptr<Desk>> callers, callees;
    std::vector<std::vector<double>> rtts(plans.size());
    for (auto &each : rtts)
        each.reserve(std::size_t(calls));
    int pairsDone = 0;
    int registered = 0;
    bool failed = false;
    routed = 0;

    struct PairState {
        int placed = 0, hangupsSeen = 0;
        Clock::time_point sentAt;
    };
    std::vector<PairState> states(pairs);

    // The next call of pair p; the round trip runs from here to call-accepted at the caller.
    auto place = [&](int p) {
        states[p].sentAt = Clock::now();
        ++states[p].placed;
        callers[p]->send("{\"type\":\"call-request\",\"targetDeskId\":\"" + callees[p]->id() +
                         "\",\"callerDeskId\":\"" + callers[p]->id() +
                         "\",\"callerName\":\"Bench Desk\",\"protocol\":\"Remote Desktop\"}");
    };

    for (int p = 0; p < pairs; ++p) {
        callers.push_back(std::make_shared<Desk>(io, prefix + "-caller-" + std::to_string(p)));
        callees.push_back(std::make_shared<Desk>(io, prefix + "-callee-" + std::to_string(p)));
    }
    for (int p = 0; p < pairs; ++p) {
        auto caller = callers[p];
        auto callee = callees[p];
        auto onReady = [&, p](bool ok) {
            failed = failed || !ok;
            if (++registered == 2 * pairs && !failed) {
                for (int q = 0; q < pairs; ++q)
                    place(q);
            }
        };
        caller->open(
            plans[p].caller,
            [&, p, caller](std::string_view text) {
                ++routed;
                const std::string_view type = member(text, "type");
                if (type == "call-accepted") {
                    rtts[p].push_back(
                        std::chrono::duration<double, std::micro>(Clock::now() - states[p].sentAt).count());
                    caller->send("{\"type\":\"hangup\",\"sessionId\":\"" + std::string(member(text, "sessionId")) +
                                 "\"}");
                    if (states[p].placed < calls)
                        place(p);
                } else if (type == "call-error" || type == "call-rejected") {
                    std::cerr << "signal_load: unexpected " << text << "\n";
                    failed = true;
                    io.stop();
                }
            },
            onReady);
        callee->open(
            plans[p].callee,
            [&, p, callee](std::string_view text) {
                ++routed;
                const std::string_view type = member(text, "type");
                if (type == "incoming-call") {
                    callee->send("{\"type\":\"call-accepted\",\"sessionId\":\"" +
                                 std::string(member(text, "sessionId")) + "\"}");
                } else if (type == "hangup" && ++states[p].hangupsSeen == calls) {
                    if (++pairsDone == pairs)
                        io.stop();
                }
            },
            onReady);
    }
    asio::steady_timer deadline(io, std::chrono::minutes(5));
    deadline.async_wait([&](const beast::error_code &ec) {
        if (!ec) {
            std::cerr << "signal_load: calls did not finish in time\n";
            failed = true;
            io.stop();
        }
    });
    io.run();
    if (failed)
        std::exit(4);
    return rtts;
}

// `pairs` pairs on one server; all their round trips together.
std::vector<double> runCalls(const tcp::endpoint &server, const std::string &prefix, int pairs, int calls, long &routed)
{
    std::vector<double> all;
    for (auto &each :
         runPairs(std::vector<PairPlan>(std::size_t(pairs), PairPlan{server, server}), prefix, calls, routed))
        all.insert(all.end(), each.begin(), each.end());
    return all;
}

double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    const std::size_t index = std::min(values.size() - 1, std::size_t(fraction * double(values.size())));
    return values[index];
}

int runBench(const std::map<std::string, std::string> &args, const std::string &self)
{
    const std::string name = arg(args, "--name");
    const auto port = static_cast<std::uint16_t>(std::stoi(arg(args, "--port")));
    const int pid = std::stoi(arg(args, "--pid"));
    const int idle = std::stoi(arg(args, "--idle"));
    const int pairs = std::stoi(arg(args, "--pairs", "8"));
    const int calls = std::stoi(arg(args, "--calls", "2500"));
    const int perWorker = std::stoi(arg(args, "--per-worker", "5000"));
    const tcp::endpoint server(asio::ip::make_address("127.0.0.1"), port);

    // Warm up (JIT, allocator pools) before the baseline is taken.
    long routed = 0;
    runCalls(server, name + "-warm", pairs, 200, routed);
    usleep(300 * 1000);
    const long rssBefore = ProcessStats::residentKib(pid);

    std::vector<Worker> workers;
    for (int opened = 0, w = 0; opened < idle; opened += perWorker, ++w)
        workers.push_back(
            startWorker(self, port, std::min(perWorker, idle - opened), name + "-idle" + std::to_string(w)));
    int held = 0;
    for (Worker &worker : workers) {
        char line[64] = {};
        if (!std::fgets(line, sizeof line, worker.fromChild) || std::strncmp(line, "ready ", 6) != 0) {
            std::cerr << "signal_load: an idle worker failed\n";
            return 5;
        }
        held += std::atoi(line + 6);
    }
    if (held != idle) {
        std::cerr << "signal_load: only " << held << " of " << idle << " idle desks registered\n";
        return 5;
    }
    usleep(500 * 1000);
    const long rssHeld = ProcessStats::residentKib(pid);

    const double cpuBefore = cpuSeconds(pid);
    const std::vector<double> rtts = runCalls(server, name + "-active", pairs, calls, routed);
    const double cpuUsed = cpuSeconds(pid) - cpuBefore;

    for (Worker &worker : workers) {
        close(worker.toChild);
        fclose(worker.fromChild);
        waitpid(worker.pid, nullptr, 0);
    }
    const double bytesPerDesk = idle > 0 ? double(rssHeld - rssBefore) * 1024.0 / idle : 0.0;
    std::printf("RESULT %s %d %.0f %.1f %.1f %.0f\n", name.c_str(), idle, bytesPerDesk, percentile(rtts, 0.5),
                percentile(rtts, 0.99), cpuUsed > 0 ? double(routed) / cpuUsed : 0.0);
    return 0;
}

std::vector<std::string> splitList(const std::string &text)
{
    std::vector<std::string> items;
    std::stringstream stream(text);
    for (std::string item; std::getline(stream, item, ',');)
        if (!item.empty())
            items.push_back(item);
    return items;
}

tcp::endpoint loopback(std::uint16_t port)
{
    return tcp::endpoint(asio::ip::make_address("127.0.0.1"), port);
}

int runCluster(const std::map<std::string, std::string> &args, const std::string &self)
{
    const std::string name = arg(args, "--name");
    std::vector<std::uint16_t> ports;
    for (const std::string &port : splitList(arg(args, "--ports")))
        ports.push_back(static_cast<std::uint16_t>(std::stoi(port)));
    std::vector<int> pids;
    for (const std::string &pid : splitList(arg(args, "--pids")))
        pids.push_back(std::stoi(pid));
    const int idle = std::stoi(arg(args, "--idle"));
    const int pairs = std::stoi(arg(args, "--pairs", "8"));
    const int calls = std::stoi(arg(args, "--calls", "2500"));
    const int perWorker = std::stoi(arg(args, "--per-worker", "5000"));
    const std::size_t nodes = ports.size();

    // Pairs on one node, spread over the nodes; pairs across two nodes (the next one), as many.
    std::vector<PairPlan> plans;
    std::vector<bool> cross;
    for (int p = 0; p < pairs; ++p) {
        const std::size_t node = std::size_t(p) % nodes;
        plans.push_back({loopback(ports[node]), loopback(ports[node])});
        cross.push_back(false);
        if (nodes > 1) {
            plans.push_back({loopback(ports[node]), loopback(ports[(node + 1) % nodes])});
            cross.push_back(true);
        }
    }
    long routed = 0;
    runPairs(plans, name + "-warm", 200, routed);

    std::vector<Worker> workers;
    for (std::size_t node = 0; node < nodes; ++node) {
        for (int opened = 0, w = 0; opened < idle; opened += perWorker, ++w)
            workers.push_back(startWorker(self, ports[node], std::min(perWorker, idle - opened),
                                          name + "-idle-n" + std::to_string(node) + "-" + std::to_string(w)));
    }
    int held = 0;
    for (Worker &worker : workers) {
        char line[64] = {};
        if (!std::fgets(line, sizeof line, worker.fromChild) || std::strncmp(line, "ready ", 6) != 0) {
            std::cerr << "signal_load: an idle worker failed\n";
            return 5;
        }
        held += std::atoi(line + 6);
    }
    if (held != idle * int(nodes)) {
        std::cerr << "signal_load: only " << held << " of " << idle * int(nodes) << " idle desks registered\n";
        return 5;
    }
    usleep(500 * 1000);

    const auto cpuNow = [&] {
        double total = 0;
        for (const int pid : pids)
            total += cpuSeconds(pid);
        return total;
    };
    const double cpuBefore = cpuNow();
    const std::vector<std::vector<double>> rtts = runPairs(plans, name + "-active", calls, routed);
    const double cpuUsed = cpuNow() - cpuBefore;
    for (Worker &worker : workers) {
        close(worker.toChild);
        fclose(worker.fromChild);
        waitpid(worker.pid, nullptr, 0);
    }

    std::vector<double> same, across;
    for (std::size_t p = 0; p < plans.size(); ++p)
        (cross[p] ? across : same).insert((cross[p] ? across : same).end(), rtts[p].begin(), rtts[p].end());
    std::printf("CLUSTER %s %zu %d %.1f %.1f %.1f %.1f %.0f\n", name.c_str(), nodes, idle, percentile(same, 0.5),
                percentile(same, 0.99), across.empty() ? 0.0 : percentile(across, 0.5),
                across.empty() ? 0.0 : percentile(across, 0.99), cpuUsed > 0 ? double(routed) / cpuUsed : 0.0);
    return 0;
}

// The value of `marlox_desks_online{scope="..."}` on a node's /metrics page; -1 without an answer.
long desksOnline(std::uint16_t port, const std::string &scope)
{
    try {
        asio::io_context io;
        tcp::socket socket(io);
        socket.connect(loopback(port));
        const std::string request = "GET /metrics HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
        asio::write(socket, asio::buffer(request));
        std::string reply;
        beast::error_code ec;
        char chunk[4096];
        for (std::size_t n; (n = socket.read_some(asio::buffer(chunk), ec)) > 0 || !ec;)
            reply.append(chunk, n);
        const std::string key = "marlox_desks_online{scope=\"" + scope + "\"} ";
        const auto at = reply.find(key);
        return at == std::string::npos ? -1 : std::stol(reply.substr(at + key.size()));
    } catch (const std::exception &) {
        return -1;
    }
}

int runRecover(const std::map<std::string, std::string> &args)
{
    const std::string name = arg(args, "--name");
    const auto port = static_cast<std::uint16_t>(std::stoi(arg(args, "--port")));
    const auto front = static_cast<std::uint16_t>(std::stoi(arg(args, "--front")));
    const int victim = std::stoi(arg(args, "--kill"));
    const int count = std::stoi(arg(args, "--count"));
    const auto reconnect = std::chrono::milliseconds(std::stoi(arg(args, "--reconnect-ms", "4000")));
    std::vector<std::uint16_t> metricsPorts;
    for (const std::string &each : splitList(arg(args, "--metrics-ports", ",")))
        metricsPorts.push_back(static_cast<std::uint16_t>(std::stoi(each)));
    std::vector<int> survivors; // the processes whose CPU time the recovery costs (nodes, Redis, HAProxy)
    for (const std::string &each : splitList(arg(args, "--pids", ",")))
        survivors.push_back(std::stoi(each));
    const auto survivorsCpu = [&] {
        double total = 0;
        for (const int pid : survivors)
            total += cpuSeconds(pid);
        return total;
    };

    asio::io_context io(1);
    std::vector<std::shared_ptr<Desk>> desks;
    desks.reserve(std::size_t(count));
    int registered = -1;
    openDesks(io, loopback(port), name + "-r", count, 200, desks, [&](int ok) {
        registered = ok;
        io.stop();
    });
    io.run();
    io.restart();
    if (registered != count) {
        std::cerr << "signal_load: only " << registered << " of " << count << " desks registered before the kill\n";
        return 5;
    }

    std::vector<std::shared_ptr<Desk>> returned;
    int back = 0, refused = 0;
    std::map<std::string, int> refusals; // by why
    Clock::time_point killedAt, lastBack;
    // Like the client: a desk whose connection ended connects again after the wait, and again while refused.
    std::function<void(const std::string &)> comeBack = [&](const std::string &id) {
        auto timer = std::make_shared<asio::steady_timer>(io, reconnect);
        timer->async_wait([&, id, timer](const beast::error_code &) {
            auto desk = std::make_shared<Desk>(io, id);
            returned.push_back(desk);
            desk->open(loopback(front), nullptr, [&, id, desk = desk.get()](bool ok) {
                if (!ok) {
                    ++refused;
                    ++refusals[desk->failure()];
                    comeBack(id);
                    return;
                }
                lastBack = Clock::now();
                if (++back == count)
                    io.stop();
            });
        });
    };
    for (const auto &desk : desks) {
        const std::string id = desk->id();
        desk->onClosed([&, id] { comeBack(id); });
    }
    const double cpuBefore = survivorsCpu();
    killedAt = Clock::now();
    ::kill(victim, SIGKILL);
    asio::steady_timer deadline(io, std::chrono::seconds(120));
    deadline.async_wait([&](const beast::error_code &ec) {
        if (!ec)
            io.stop();
    });
    io.run();
    const double cpuUsed = survivorsCpu() - cpuBefore;
    for (const auto &[why, times] : refusals)
        std::cerr << "signal_load: " << times << " attempts failed: " << why << "\n";
    if (back != count) {
        std::cerr << "signal_load: only " << back << " of " << count << " desks came back\n";
        return 6;
    }
    // The nodes learn the cluster's count at their heartbeats: one passes before it is read.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(arg(args, "--settle-ms", "1500"))));
    long heldOnNodes = 0, inCluster = -1;
    for (const std::uint16_t each : metricsPorts) {
        heldOnNodes += desksOnline(each, "node");
        inCluster = desksOnline(each, "cluster");
    }
    std::printf("RECOVER %s %d %.0f %d %ld %ld %.2f\n", name.c_str(), count,
                std::chrono::duration<double, std::milli>(lastBack - killedAt).count(), refused, heldOnNodes, inCluster,
                cpuUsed);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    if (argc < 2) {
        std::cerr << "usage: signal_load idle|bench|cluster|recover --option value ...\n";
        return 2;
    }
    const std::string mode = argv[1];
    const auto args = parseArgs(argc, argv, 2);
    if (mode == "idle")
        return runIdle(args);
    if (mode == "bench" || mode == "cluster") {
        char self[4096] = {};
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        if (n <= 0)
            return 2;
        return mode == "bench" ? runBench(args, std::string(self, std::size_t(n)))
                               : runCluster(args, std::string(self, std::size_t(n)));
    }
    if (mode == "recover")
        return runRecover(args);
    std::cerr << "signal_load: unknown mode " << mode << "\n";
    return 2;
}

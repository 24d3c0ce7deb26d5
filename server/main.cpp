// marlox-signal: the signaling server that Marlox desks register with and call each other through.

#include "event_loop.h"
#include "server_log.h"
#include "server_options.h"
#include "signal_server.h"
#include "tls_context.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string_view>

using namespace marlox::signaling;
namespace asio = boost::asio;

namespace {

// The host name and the process ID, in the characters a node ID may hold.
std::string defaultNodeId()
{
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0 || host[0] == '\0')
        std::snprintf(host, sizeof host, "node");
    std::string id;
    for (const char *c = host; *c && id.size() < 40; ++c) {
        const bool kept = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') ||
                          *c == '.' || *c == '_' || *c == '-';
        id += kept ? *c : '-';
    }
    return id + "-" + std::to_string(::getpid());
}

// The first line of a file that holds a secret (kept out of the command line, where `ps` would show it), or
// an error message.
std::string readSecret(const std::string &path, std::string &secret)
{
    std::ifstream file(path);
    if (!file)
        return "cannot read " + path;
    std::getline(file, secret);
    if (secret.empty())
        return path + " holds nothing on its first line";
    return {};
}

// Messages between nodes are sealed under this: it must not be guessable.
constexpr std::size_t kShortestClusterSecret = 32;

// The Redis address resolved and the secrets read, or an error message.
std::string clusterOptions(asio::io_context &io, const ServerOptions &options, ClusterOptions &cluster)
{
    boost::system::error_code ec;
    asio::ip::tcp::resolver resolver(io);
    const auto results = resolver.resolve(options.redisHost, std::to_string(options.redisPort), ec);
    if (ec)
        return "cannot resolve the Redis host " + options.redisHost + ": " + ec.message();
    for (const auto &entry : results)
        cluster.redis.push_back(entry.endpoint());
    if (!options.redisPasswordFile.empty()) {
        if (std::string problem = readSecret(options.redisPasswordFile, cluster.password); !problem.empty())
            return problem;
    }
    if (std::string problem = readSecret(options.clusterSecretFile, cluster.secret); !problem.empty())
        return problem;
    if (cluster.secret.size() < kShortestClusterSecret)
        return options.clusterSecretFile + " holds a secret of fewer than " + std::to_string(kShortestClusterSecret) +
               " characters (make one with: openssl rand -hex 32)";
    // Nodes pass on the desks' messages, and the texts they make around the desks' names.
    cluster.maxPayloadBytes = options.maxMessageBytes + 64 * 1024;
    cluster.nodeId = options.nodeId.empty() ? defaultNodeId() : options.nodeId;
    cluster.claimExpiry = options.claimExpiry;
    return {};
}

// What the option list does not say: the version switch and the signals the server answers.
constexpr std::string_view usageEnd =
    "  --version                          output version information and exit\n"
    "\n"
    "Signals: SIGHUP reads the --cert and --key files again for new connections (open ones keep theirs);\n"
    "SIGINT and SIGTERM close every connection with 1001 and exit with status 0.\n";

} // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--version") {
            std::cout << "marlox-signal (Marlox) " << MARLOX_VERSION << "\n";
            return 0;
        }
    }
    const ParsedOptions parsed = parseServerOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (parsed.showHelp) {
        std::cout << serverUsage() << usageEnd;
        return 0;
    }
    if (!parsed.error.empty()) {
        std::cerr << "marlox-signal: " << parsed.error << "\n" << serverUsage();
        return 2;
    }
    ServerOptions options = parsed.options;
    if (!options.turnSecretFile.empty()) {
        // Kept out of the command line, where ps would show it.
        std::ifstream file(options.turnSecretFile);
        if (file)
            std::getline(file, options.turnSecret);
        if (options.turnSecret.empty()) {
            std::cerr << "marlox-signal: " << options.turnSecretFile << " holds no TURN secret on its first line\n";
            return 1;
        }
    }
    setEventLogEnabled(!options.quiet);
    std::signal(SIGPIPE, SIG_IGN);

    // One thread serves every socket: the work per message is small, and no locks are needed.
    asio::io_context io(1);

    std::unique_ptr<TlsCertificates> tls;
    if (options.tls()) {
        try {
            tls = std::make_unique<TlsCertificates>(options.certFile, options.keyFile);
        } catch (const boost::system::system_error &error) {
            std::cerr << "marlox-signal: cannot load the certificate or key: " << error.what() << "\n";
            return 1;
        }
    }

    std::optional<ClusterOptions> cluster;
    if (options.cluster()) {
        cluster.emplace();
        if (const std::string problem = clusterOptions(io, options, *cluster); !problem.empty()) {
            std::cerr << "marlox-signal: " << problem << "\n";
            return 1;
        }
    }

    SignalServer server(io, options, tls.get(), cluster ? &*cluster : nullptr);

    // SIGHUP: the renewed certificate for the connections to come; the desks online stay connected.
    asio::signal_set reloads(io, SIGHUP);
    std::function<void()> awaitReload = [&] {
        reloads.async_wait([&](const boost::system::error_code &ec, int) {
            if (ec)
                return;
            if (!tls) {
                logAlways("SIGHUP: no certificate to reload (the server speaks ws)");
            } else if (const std::string error = tls->reload(); error.empty()) {
                logAlways("SIGHUP: certificate and key reloaded for new connections");
            } else {
                logAlways("SIGHUP: certificate and key not reloaded, the previous ones stay in use: " + error);
            }
            awaitReload();
        });
    };
    awaitReload();

    asio::ip::tcp::endpoint bound;
    try {
        bound = server.start();
    } catch (const boost::system::system_error &error) {
        std::cerr << "marlox-signal: cannot listen on " << options.host << ":" << options.port << ": "
                  << error.code().message() << "\n";
        return 1;
    }

    asio::signal_set signals(io, SIGINT, SIGTERM);
    signals.async_wait([&](const boost::system::error_code &ec, int) {
        if (!ec) {
            server.stop();
            reloads.cancel();
        }
    });

    const std::string address =
        bound.address().is_v6() ? "[" + bound.address().to_string() + "]" : bound.address().to_string();
    std::printf("marlox-signal listening on %s:%u\n", address.c_str(), static_cast<unsigned>(bound.port()));
    std::fflush(stdout);
    logAlways(std::string("listening on ") + address + ":" + std::to_string(bound.port()) +
              (options.tls() ? " (wss)" : " (ws)"));

    runEventLoop(io);
    logAlways("stopped");
    return 0;
}

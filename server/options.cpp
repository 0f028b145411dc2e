/*
 * Turns the argument list into one Config. A single loop walks the arguments, handling flags
 * without a value first and then option and value pairs, whose small parsers write straight into
 * the Config. Defaults that depend on several options (game key, pool size, store workers, what
 * the metrics listener copies) are settled after the loop, so they come out the same whatever
 * order the options were given in. The first bad argument ends parsing with a reason and no
 * Config.
 */
#include "options.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "form.h"
#include "validation.h"
#include "web_root.h"

namespace scores {

const char* const kUsage =
    "usage: skarnel-scores [--listen ADDR:PORT] [--db sqlite:PATH|postgresql://...] [--db-read "
    "postgresql://...]\n"
    "                      [--game-key KEY]... [--threads N] [--pool N] [--tls-cert FILE --tls-key "
    "FILE]\n"
    "                      [--trust-proxy ADDR]... [--read-timeout SECONDS] [--idle-timeout "
    "SECONDS]\n"
    "                      [--create-per-hour N] [--add-burst N] [--add-every SECONDS]\n"
    "                      [--list-burst N] [--list-per-second N] [--list-cache-seconds S]\n"
    "                      [--max-connections N] [--max-connections-per-address N]\n"
    "                      [--metrics-listen ADDR:PORT|none] [--query-budget SECONDS]\n"
    "                      [--store-workers N] [--store-queue N]\n"
    "                      [--web-root DIR] [--no-access-log] [--log-full-addresses]\n"
    "                      [--version] [--help]\n";

namespace {

// Splits at the last colon, so an IPv6 address keeps its own: "[::1]:8080" gives host "::1" and
// port 8080. An empty host, as in ":8080", is refused, while port 0 is accepted. `s` is written
// only once both parts have passed.
bool SplitListen(const std::string& text, ServerOptions& s) {
    size_t colon = text.rfind(':');
    if (colon == std::string::npos) return false;
    std::string host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    std::optional<int64_t> port = ParseInteger(text.substr(colon + 1));
    if (host.empty() || !port || *port < 0 || *port > 65535) return false;
    s.address = host;
    s.port = static_cast<uint16_t>(*port);
    return true;
}

}  // namespace

// An option given twice keeps its last value, except --game-key and --trust-proxy, which add to
// their lists.
std::optional<Config> ParseCommandLine(const std::vector<std::string>& args, std::string* error) {
    Config c;
    // The metrics listener exists from the start, so --metrics-listen only has to move it or, with
    // "none", remove it.
    c.metrics.emplace();
    c.metrics->port = 9787;
    c.metrics->threads = 1;
    c.metrics->listener = Listener::kOperations;
    c.metrics->accessLog = false;
    auto fail = [&](const std::string& why) -> std::optional<Config> {
        if (error) *error = why;
        return std::nullopt;
    };
    bool poolGiven = false, workersGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--no-access-log") {
            c.server.accessLog = false;
            continue;
        }
        if (a == "--log-full-addresses") {
            c.server.logFullAddresses = true;
            continue;
        }
        // Every option from here on takes a value. A closing --help therefore lands here too, and
        // its empty reason tells it apart from a real mistake.
        if (i + 1 >= args.size()) return fail(a == "--help" ? "" : "missing value after " + a);
        // Moves `i` onto the value, so the loop's own step reaches the next option. The value is
        // taken as it stands, even when it begins with "--".
        const std::string& v = args[++i];
        auto number = [&](double& out, double min) {
            std::optional<double> n = ParseNumber(v);
            if (!n || *n < min) return false;
            out = *n;
            return true;
        };
        // The upper bound of 1000000 keeps the narrowing to int within range.
        auto whole = [&](int& out, int min) {
            std::optional<int64_t> n = ParseInteger(v);
            if (!n || *n < min || *n > 1000000) return false;
            out = static_cast<int>(*n);
            return true;
        };
        // Takes seconds, fractions included: 2.5 becomes 2500 ms. The minimum of 0.001 keeps the
        // result from being cut down to 0 ms, which the PostgreSQL store's connections take as no
        // statement timeout at all.
        auto ms = [&](std::chrono::milliseconds& out) {
            double seconds = 0;
            if (!number(seconds, 0.001)) return false;
            out = std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
            return true;
        };
        // When `whole` refuses a value, `n` stays 0 and the branches below still store it; the
        // check of `ok` after them then drops the whole Config.
        int n = 0;
        bool ok = true;
        if (a == "--listen") {
            ok = SplitListen(v, c.server);
        } else if (a == "--db") {
            c.db = v;
        } else if (a == "--db-read") {
            c.store.readReplicaUrl = v;
        } else if (a == "--game-key") {
            ok = IsGuidForm(v, true);
            c.gameKeys.push_back(v);
        } else if (a == "--threads") {
            ok = whole(c.server.threads, 1);
        } else if (a == "--pool") {
            ok = whole(n, 1);
            c.store.connections = static_cast<size_t>(n);
            poolGiven = true;
        } else if (a == "--tls-cert") {
            c.server.tlsCertFile = v;
        } else if (a == "--tls-key") {
            c.server.tlsKeyFile = v;
        } else if (a == "--trust-proxy") {
            c.server.trustedProxies.push_back(v);
        } else if (a == "--read-timeout") {
            ok = ms(c.server.readTimeout);
        } else if (a == "--idle-timeout") {
            ok = ms(c.server.idleTimeout);
        } else if (a == "--create-per-hour") {
            ok = number(c.limits.createPerHour, 1);
        } else if (a == "--add-burst") {
            ok = number(c.limits.addBurst, 1);
        } else if (a == "--add-every") {
            ok = number(c.limits.addEverySeconds, 0);
        } else if (a == "--list-burst") {
            ok = number(c.limits.listBurst, 1);
        } else if (a == "--list-cache-seconds") {
            ok = number(c.listCacheSeconds, 0);
        } else if (a == "--list-per-second") {
            ok = number(c.limits.listPerSecond, 0);
        } else if (a == "--max-connections") {
            ok = whole(n, 1);
            c.server.maxConnections = static_cast<size_t>(n);
        } else if (a == "--max-connections-per-address") {
            ok = whole(n, 1);
            c.server.maxConnectionsPerAddress = static_cast<size_t>(n);
        } else if (a == "--metrics-listen") {
            if (v == "none") {
                c.metrics.reset();
            } else {
                // After "none" there are no options left to fill, so an address is refused. The
                // other order is accepted and ends with metrics off.
                if (!c.metrics) return fail("--metrics-listen given after --metrics-listen none");
                ok = SplitListen(v, *c.metrics);
            }
        } else if (a == "--query-budget") {
            ok = ms(c.store.readBudget);
        } else if (a == "--store-workers") {
            ok = whole(n, 1);
            c.handler.storeWorkers = static_cast<size_t>(n);
            workersGiven = true;
        } else if (a == "--store-queue") {
            ok = whole(n, 1);
            c.handler.storeQueue = static_cast<size_t>(n);
        } else if (a == "--web-root") {
            try {
                // The WebRoot is built while parsing, so an exception from its constructor becomes
                // the command line's error.
                c.server.webRoot = std::make_shared<const WebRoot>(v);
            } catch (const std::exception& e) {
                return fail(e.what());
            }
        } else {
            return fail("unknown option " + a);
        }
        if (!ok) return fail("bad value for " + a);
    }
    // The built-in key is used only when no --game-key was given; a given key takes its place
    // instead of joining it.
    if (c.gameKeys.empty()) c.gameKeys.push_back(kSkarnelGameKey);
    if (c.server.tlsCertFile.empty() != c.server.tlsKeyFile.empty()) {
        return fail("--tls-cert and --tls-key go together");
    }
    // An explicit --pool skips both the scaling and the cap below. Otherwise 4 threads give 4
    // connections on SQLite and 16 on PostgreSQL, and 12 threads would give 48 there but stop at
    // 32.
    if (!poolGiven) {
        c.store.connections = static_cast<size_t>(c.server.threads > 0 ? c.server.threads : 0);
        if (c.store.connections == 0) {
            // hardware_concurrency may return 0 when the count is unknown; one connection is then
            // the base.
            unsigned hw = std::thread::hardware_concurrency();
            c.store.connections = hw == 0 ? 1 : hw;
        }
        // A PostgreSQL worker spends most of a list waiting for the
        // database's answers, so more of them than cores keep the cores
        // busy; the cap keeps two pools of them (writes and lists) within
        // the database's usual 100 connections.
        if (c.db.rfind("postgres", 0) == 0)
            c.store.connections = std::min<size_t>(4 * c.store.connections, 32);
    }
    // A worker holds a connection while it works: as many as there are.
    if (!workersGiven) c.handler.storeWorkers = c.store.connections;
    // Copied only now, since --trust-proxy and --read-timeout may come anywhere on the command
    // line. Other server options, such as --idle-timeout, do not carry over to the metrics
    // listener.
    if (c.metrics) {
        c.metrics->trustedProxies = c.server.trustedProxies;
        c.metrics->readTimeout = c.server.readTimeout;
    }
    return c;
}

}  // namespace scores

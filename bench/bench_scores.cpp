// The scores service under load, printed as figures of one run, each beside
// its goal:
//  - the list query over 1,000,000 plays of 100,000 players (SQLite), median
//    time for the 7-day, 30-day and all-time windows;
//  - with wrk on loopback: GetScoresList requests per second as a share of a
//    bare GET /healthz of the same server, AddScore per second on SQLite and
//    on PostgreSQL, p99 latencies, and 10,000 keep-alive connections held
//    open while lists are served, with the service's memory at that load;
//  - the hostile mix: one address sweeping random filter values at its
//    allowed rate and another holding 10,000 idle connections, while other
//    clients ask for lists and /healthz;
//  - /healthz latency while plays are being written;
//  - the same league in PostgreSQL: cached and uncached lists (alone with
//    BENCH_SCORES_ONLY_POSTGRES=1).
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "options.h"
#include "scores_service.h"
#include "store.h"
#include "support/http_client.h"
#include "support/pg_cluster.h"
#include "support/score_forms.h"
#include "support/service_process.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kPlays = 1000000;
constexpr int kPlayers = 100000;
// 86,400 seconds of 10,000,000 ticks each, so a tick is 100 ns.
constexpr int64_t kTicksPerDay = 864000000000;
// The generated stores and the requests must name the same game, or the lists would not find the
// league.
const char* kGameKey = scores::kSkarnelGameKey;

// Returns what the command wrote to its standard output, or an empty string if it could not be
// started. The exit status is dropped, so a caller has to judge by the text.
std::string Run(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

// Fills a store with the league directly, in one transaction: through the
// service each play would wait for its own sync to disk.
void Generate(const std::string& path) {
    std::filesystem::remove(path);
    // SQLite's side files belong to the database just removed and must go with it, or they would
    // lie beside a new file they don't match.
    std::filesystem::remove(path + "-wal");
    std::filesystem::remove(path + "-shm");
    { scores::OpenStore("sqlite:" + path, {1, ""}); }  // the schema
    sqlite3* db = nullptr;
    // Opened only after the store above has made the schema and been closed again at the end of
    // its statement.
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr, nullptr);
    // The id is fixed at 1 because the plays below are inserted with game_id 1.
    sqlite3_exec(
        db,
        ("INSERT INTO games (id, game_key) VALUES (1, '" + std::string(kGameKey) + "')").c_str(),
        nullptr, nullptr, nullptr);
    sqlite3_stmt* user = nullptr;
    sqlite3_prepare_v2(
        db,
        "INSERT INTO users (id, key_hash, nick, language, device_id, device_name, device_type, "
        "device_os, created) VALUES (?1, ?2, ?3, 'en-US', '', '', '', '', 0)",
        -1, &user, nullptr);
    for (int i = 1; i <= kPlayers; ++i) {
        // The service's own hash function, so the stored keys have the form it uses itself.
        scores::KeyHash h = scores::HashUserKey("player-" + std::to_string(i));
        std::string nick = "Player " + std::to_string(i);
        sqlite3_bind_int64(user, 1, i);
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the binding doesn't depend on `h` and
        // `nick`, which end with this turn of the loop.
        sqlite3_bind_blob(user, 2, h.data(), static_cast<int>(h.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(user, 3, nick.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(user);
        // A stepped statement must be reset before it can be bound and run for the next row.
        sqlite3_reset(user);
    }
    sqlite3_finalize(user);
    // Every play in one mode and difficulty: the heaviest list there is.
    sqlite3_stmt* play = nullptr;
    sqlite3_prepare_v2(
        db,
        "INSERT INTO plays (game_id, user_id, created, value1, value2, value3, difficult, "
        "game_mode, "
        "group1, group2, group3) VALUES (1, ?1, ?2, ?3, ?4, ?5, 'NORMAL', 'WAVES', '', '', '')",
        -1, &play, nullptr);
    // A fixed seed repeats the same players and values each time the league is made; only the
    // dates move with the clock.
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> u(0, 1);
    int64_t now = scores::ServiceClock::System().nowTicks();
    for (int i = 0; i < kPlays; ++i) {
        // One draw feeds both value1 and value3, so a high score comes with a high third value.
        // With r = 0.5 they are floor(200000 * 0.125) = 25,000 and 1 + 20 = 21. The cube crowds
        // the scores at the low end: half of them fall below 25,000.
        double r = u(rng);
        // Gives ids 1 to 100,000, the range of the users above. The remainder matters only if
        // rounding brings the draw up to 1.0: 100,000 then wraps to 0 and gives player 1 instead
        // of an id that doesn't exist.
        sqlite3_bind_int64(play, 1, 1 + static_cast<int64_t>(u(rng) * kPlayers) % kPlayers);
        // Dates spread evenly over the last 365 days, so the 7-day window holds about 19,000 of
        // the million plays and the 30-day window about 82,000.
        sqlite3_bind_int64(play, 2, now - static_cast<int64_t>(u(rng) * 365 * kTicksPerDay));
        sqlite3_bind_double(play, 3, std::floor(200000 * r * r * r));
        // Rounded to two decimals, between 20 and 600.
        sqlite3_bind_double(play, 4, std::round((20 + 580 * u(rng)) * 100) / 100);
        sqlite3_bind_double(play, 5, 1 + std::floor(40 * r));
        sqlite3_step(play);
        sqlite3_reset(play);
    }
    sqlite3_finalize(play);
    // ANALYZE gathers the statistics SQLite's planner chooses indexes by, so the timed queries are
    // planned for a table of this size.
    sqlite3_exec(db, "COMMIT; ANALYZE", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// A running skarnel-scores, stopped with SIGTERM.
struct Service {
    testsupport::ServiceProcess process;
    // Callers take port 0 to mean that the service did not start.
    uint16_t port = 0;
    pid_t pid = -1;

    explicit Service(std::vector<std::string> args) : process(std::move(args)) {
        port = process.Port();
        pid = process.pid();
    }
    // The body runs before the members are destroyed, so the signal goes out while `process` still
    // exists. Leaving a block is therefore what stops its service.
    ~Service() {
        if (pid > 0) process.Signal(SIGTERM);
    }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(port); }

    // Proportional share and resident memory in MiB. The resident size
    // counts a page of the store file once per connection that maps it; the
    // proportional share counts it once, which is what the process holds.
    std::pair<double, double> MemoryMiB() const {
        // A Linux file with the totals over all mappings, in kB, hence the division by 1024. If it
        // can't be read, the loop doesn't run and both figures stay 0.
        std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
        std::string line;
        double pss = 0, rss = 0;
        while (std::getline(in, line)) {
            // The test is for a line that starts with the label. The colon keeps out longer names
            // such as Pss_Anon, and stod skips the blanks before the number and stops at the unit
            // after it.
            if (line.rfind("Pss:", 0) == 0) pss = std::stod(line.substr(4)) / 1024;
            if (line.rfind("Rss:", 0) == 0) rss = std::stod(line.substr(4)) / 1024;
        }
        return {pss, rss};
    }
};

// Arguments for measuring the service rather than its limits: the rates are set out of reach, and
// the connection cap lies above the 10,000 that wrk opens from one address. Port 0 lets the system
// pick a free one, so two services can run side by side.
std::vector<std::string> Unlimited(const std::string& db) {
    return {"--listen",
            "127.0.0.1:0",
            "--db",
            db,
            "--no-access-log",
            "--list-burst",
            "1e12",
            "--list-per-second",
            "1e12",
            "--add-burst",
            "1e12",
            "--add-every",
            "0",
            "--metrics-listen",
            "127.0.0.1:0",
            "--max-connections-per-address",
            "100000"};
}

// Latencies of GET /healthz asked one after another from `source`, every
// `every`, until `stop`; returns the p99 in ms.
double HealthP99(uint16_t port, const std::string& source, const std::atomic<bool>& stop,
                 std::chrono::milliseconds every = 5ms) {
    namespace asio = boost::asio;
    namespace beast = boost::beast;
    namespace http = beast::http;
    std::vector<double> ms;
    asio::io_context ioc;
    beast::tcp_stream stream(ioc);
    try {
        // The socket is opened by hand because it must be bound to `source` before it connects.
        // The probe then comes from its own loopback address and is not counted with the load
        // under any per-address limit.
        stream.socket().open(asio::ip::tcp::v4());
        stream.socket().bind({asio::ip::make_address(source), 0});
        stream.socket().connect({asio::ip::make_address("127.0.0.1"), port});
        // Looked at between requests only, so stopping waits for the answer in progress and one
        // sleep.
        while (!stop) {
            http::request<http::empty_body> req(http::verb::get, "/healthz", 11);
            req.set(http::field::host, "x");
            // The clock covers sending the request and reading the whole answer, not the pause
            // that follows. The requests share one connection, so connecting is not in the figures
            // either.
            auto t0 = Clock::now();
            http::write(stream, req);
            beast::flat_buffer buf;
            http::response<http::string_body> res;
            http::read(stream, buf, res);
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            std::this_thread::sleep_for(every);
        }
    } catch (const std::exception& e) {
        // A failed request ends the probe, but the latencies gathered until then still give the
        // result.
        std::fprintf(stderr, "healthz probe: %s\n", e.what());
    }
    // -1 can't be a latency, so it shows in the report that not one request was answered.
    if (ms.empty()) return -1;
    std::sort(ms.begin(), ms.end());
    // With 200 samples this is index 198, the second largest; with a single one it is index 0. The
    // index stays below the size for any count.
    return ms[ms.size() * 99 / 100];
}

// Figures that are not found in wrk's output stay 0, and `errors` stays empty when wrk reports
// none. `raw` keeps the full text for the message about a failed run.
struct WrkResult {
    double rps = 0;
    double p99ms = 0;
    std::string errors;
    std::string raw;
};

// Brings wrk's units to milliseconds: 850us becomes 0.85 and 1.2s becomes 1200, while a value in
// ms passes through unchanged.
double ToMs(const std::string& value, const std::string& unit) {
    double v = std::stod(value);
    if (unit == "us") return v / 1000;
    if (unit == "s") return v * 1000;
    return v;
}

WrkResult Wrk(const std::string& url, int threads, int connections, int seconds,
              const std::string& script = "") {
    // --latency makes wrk print the percentiles that are searched for below, and 2>&1 brings its
    // complaints into the same text. -c is the total number of connections, which wrk divides
    // among its threads.
    std::string cmd = "wrk --latency -t" + std::to_string(threads) + " -c" +
                      std::to_string(connections) + " -d" + std::to_string(seconds) +
                      "s --timeout 10s " + (script.empty() ? "" : "-s " + script + " ") + url +
                      " 2>&1";
    WrkResult r;
    r.raw = Run(cmd);
    std::smatch m;
    if (std::regex_search(r.raw, m, std::regex("Requests/sec:\\s+([0-9.]+)")))
        r.rps = std::stod(m[1]);
    if (std::regex_search(r.raw, m, std::regex("99%\\s+([0-9.]+)(us|ms|s)")))
        r.p99ms = ToMs(m[1], m[2]);
    if (std::regex_search(r.raw, m, std::regex("Socket errors:[^\\n]*"))) r.errors = m[0];
    // Refusals such as 429 and 503 are counted in the request rate as well, so this line has to be
    // seen beside it. It is joined to the socket errors with a semicolon if there are both.
    if (std::regex_search(r.raw, m, std::regex("Non-2xx or 3xx responses:\\s*[0-9]+"))) {
        r.errors += (r.errors.empty() ? "" : "; ") + m[0].str();
    }
    // No rate at all means that wrk did not run or got nothing, and its own words are the best
    // clue why.
    if (r.rps == 0) std::fprintf(stderr, "wrk said:\n%s\n", r.raw.c_str());
    return r;
}

// Writes a Lua script that makes wrk send one fixed POST, and returns its path. The script sets
// the path of the request, so wrk is given only the base URL. The body is placed between quotes as
// it is and must hold no quote, backslash or line break, which form encoding escapes. An existing
// script of that name is overwritten, and the file is closed on return, before wrk reads it.
std::string PostScript(const std::string& dir, const std::string& name,
                       const std::string& operation, const std::string& body) {
    std::string path = dir + "/" + name + ".lua";
    std::ofstream out(path);
    out << "wrk.method = \"POST\"\n"
        << "wrk.path = \"/Services/Score.asmx/" << operation << "\"\n"
        << "wrk.headers[\"Content-Type\"] = \"application/x-www-form-urlencoded\"\n"
        << "wrk.body = \"" << body << "\"\n";
    return path;
}

// The game's list; `open`: with no mode or difficulty, as the game never
// asks and a sweeping client may.
std::string ListBody(int lastDays, bool open = false) {
    // A `lastDays` of 0 asks for the all-time list. The filters are left empty or match the one
    // mode and difficulty the generated plays have, so both forms reach the whole league within
    // their window.
    return testsupport::EncodeForm({{"gameKey", kGameKey},
                                    {"version", "1"},
                                    {"userKey", ""},
                                    {"top", "100"},
                                    {"language", ""},
                                    {"difficult", open ? "" : "NORMAL"},
                                    {"gameMode", open ? "" : "WAVES"},
                                    {"group1", ""},
                                    {"group2", ""},
                                    {"group3", ""},
                                    {"lastDays", std::to_string(lastDays)},
                                    {"sortVal1", "1"},
                                    {"sortVal2", "2"},
                                    {"sortVal3", "3"}});
}

// Creates a player through the running service, because a play has to be sent with a user's key;
// the key is read out of the reply.
std::string NewKey(uint16_t port) {
    testsupport::Response r = testsupport::PostForm(port, "CreateUser",
                                                    {{"nick", "Bench"},
                                                     {"language", "en"},
                                                     {"deviceID", ""},
                                                     {"deviceName", ""},
                                                     {"deviceType", ""},
                                                     {"deviceOs", ""}});
    std::string key;
    testsupport::ReadStringElement(r.body, &key);
    return key;
}

// Plays sent with this body have the same player and the same three values, so the load measures
// writing, not varied data.
std::string AddBody(const std::string& key) {
    return testsupport::EncodeForm(testsupport::AddScoreFields(key, "1250", "75.5", "3"));
}

// The same league in PostgreSQL, made by the database itself, and the
// game's list read from it with and without the cache, at 64 and 10,000
// connections.
void ListsOnPostgres(int wrkThreads, const std::string& listScript, unsigned cores) {
    testsupport::PgCluster& pg = testsupport::PgCluster::Shared();
    // A new database for the league, so plays written by other measurements on the shared cluster
    // don't mix with it.
    std::string url = pg.NewDatabase();
    scores::OpenStore(url, {});  // the schema
    auto t0 = Clock::now();
    // The dates are stored in the service's ticks, so the present time is converted to them before
    // it goes into the SQL text.
    int64_t now =
        scores::TicksFromUnixMicros(std::chrono::duration_cast<std::chrono::microseconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count());
    // No id is given: the plays below rely on a fresh database numbering its first game 1 and its
    // players from 1 to 100,000.
    pg.Query(url, std::string("INSERT INTO games (game_key) VALUES ('") + kGameKey + "')");
    // The md5 of the number serves as a distinct 16-byte key hash. It need not belong to a real
    // key, since the list requests carry an empty userKey.
    pg.Query(url,
             "INSERT INTO users (key_hash, nick, language, device_id, device_name, device_type, "
             "device_os, created) SELECT decode(md5(x::text), 'hex'), 'P' || x, 'en', '', '', "
             "'', '', 0 FROM generate_series(1, " +
                 std::to_string(kPlayers) + ") x");
    // The subquery draws r once for each row, so value1 and value3 share it as in Generate.
    // PostgreSQL's random() stays below 1, so the player number can't pass 100,000 and needs no
    // remainder here.
    pg.Query(url,
             "INSERT INTO plays (game_id, user_id, created, value1, value2, value3, difficult, "
             "game_mode, group1, group2, group3) SELECT 1, 1 + floor(random() * " +
                 std::to_string(kPlayers) + ")::bigint, " + std::to_string(now) +
                 " - floor(random() * 365 * " + std::to_string(kTicksPerDay) +
                 ")::bigint, floor(200000 * r * r * r), round((20 + 580 * random()) * 100) / 100, "
                 "1 + floor(40 * r), 'NORMAL', 'WAVES', '', '', '' FROM (SELECT random() AS r "
                 "FROM generate_series(1, " +
                 std::to_string(kPlays) + ")) s");
    // Gives PostgreSQL's planner statistics on the rows just loaded, without waiting for them to
    // be gathered in the background.
    pg.Query(url, "ANALYZE");
    std::printf("GetScoresList on PostgreSQL (the same league, made in %.0f s), %u cores:\n",
                std::chrono::duration<double>(Clock::now() - t0).count(), cores);
    Service cached(Unlimited(url));
    std::vector<std::string> args = Unlimited(url);
    // The second service differs only in keeping lists for 0 seconds, and both read the same
    // database, so the gap between their figures is the cache's doing.
    args.insert(args.end(), {"--list-cache-seconds", "0"});
    Service uncached(args);
    if (!cached.port || !uncached.port) {
        std::printf("  not measured: the service did not start\n");
        return;
    }
    // The yardstick for the shares below, taken with the same threads, connections and duration as
    // the runs at 64 connections.
    WrkResult health = Wrk(cached.Base() + "/healthz", wrkThreads, 64, 5);
    WrkResult hit = Wrk(cached.Base(), wrkThreads, 64, 5, listScript);
    WrkResult miss = Wrk(uncached.Base(), wrkThreads, 64, 5, listScript);
    // With no mode, no difficulty and no window, all the plays have to be considered, so this is
    // the widest list asked for here.
    WrkResult open =
        Wrk(uncached.Base(), wrkThreads, 64, 5,
            PostScript(SKARNEL_BENCH_DIR, "list-open", "GetScoresList", ListBody(0, true)));
    WrkResult many = Wrk(cached.Base(), wrkThreads, 10000, 5, listScript);
    // 5,000 requests a second against 20,000 for /healthz is a share of 25 %. If the /healthz run
    // failed, the share is 0 rather than a division by zero.
    auto share = [&](const WrkResult& r) { return health.rps > 0 ? 100 * r.rps / health.rps : 0; };
    std::printf("  healthz (a store ping)   %8.0f req/s  p99 %7.2f ms\n", health.rps, health.p99ms);
    std::printf("  cached, -c64             %8.0f req/s  p99 %7.2f ms  (%.1f %% of healthz)\n",
                hit.rps, hit.p99ms, share(hit));
    std::printf(
        "  uncached, -c64           %8.0f req/s  p99 %7.2f ms  (%.1f %% of healthz; goal >= 25 "
        "%%, p99 < 20 ms)\n",
        miss.rps, miss.p99ms, share(miss));
    std::printf(
        "  uncached, all-time, no mode or difficulty, -c64  %8.0f req/s  p99 %7.2f ms  (%.1f %% "
        "of healthz)\n",
        open.rps, open.p99ms, share(open));
    std::printf("  cached, -c10000          %8.0f req/s  p99 %7.2f ms  %s\n", many.rps, many.p99ms,
                many.errors.empty() ? "no errors" : many.errors.c_str());
}

// One address sweeps random filter values at its allowed list rate, another
// opens 10,000 connections and sends nothing; meanwhile clients behind a
// trusted proxy (each request from its own forwarded address) ask for the
// game's list, and a probe asks /healthz.
void HostileMix(const std::string& dir, const std::string& league, int wrkThreads) {
    namespace asio = boost::asio;
    namespace beast = boost::beast;
    namespace http = beast::http;
    // Unlike the other runs, this one leaves the service's default limits on, because they are
    // what is being measured. The proxy option makes the service go by the forwarded address in
    // wrk's requests; otherwise they would share one allowance as 127.0.0.1.
    Service svc({"--listen", "127.0.0.1:0", "--db", "sqlite:" + league, "--no-access-log",
                 "--metrics-listen", "127.0.0.1:0", "--trust-proxy", "127.0.0.1"});
    if (!svc.port) {
        std::fprintf(stderr, "the service did not start\n");
        return;
    }
    // Ends the idle and sweeping threads. The probe has a flag of its own so that it can be
    // stopped before them.
    std::atomic<bool> stop{false};
    std::atomic<int> held{0}, sweeps{0}, sweepBusy{0}, sweepLimited{0};
    std::thread idle([&] {
        asio::io_context ioc;
        std::vector<std::unique_ptr<asio::ip::tcp::socket>> sockets;
        // The sockets are kept in the vector, which holds them open until the thread ends; `stop`
        // cuts the opening short if the run is over first.
        for (int i = 0; i < 10000 && !stop; ++i) {
            auto s = std::make_unique<asio::ip::tcp::socket>(ioc);
            // With error codes a connection that fails is just left out; an exception would end
            // the thread, and with it the program.
            beast::error_code ec;
            s->open(asio::ip::tcp::v4(), ec);
            // An address of its own, so that the per-address cap falls on these connections and
            // not on the sweeper, the probe or wrk.
            s->bind({asio::ip::make_address("127.0.0.2"), 0}, ec);
            s->connect({asio::ip::make_address("127.0.0.1"), svc.port}, ec);
            if (!ec) sockets.push_back(std::move(s));
        }
        // How many the service kept: the others it answered 503 and closed.
        std::this_thread::sleep_for(1s);
        int open = 0;
        for (auto& s : sockets) {
            // A read that doesn't wait tells the connections apart. would_block means open with
            // nothing sent; a refused one yields the first byte of its answer, or an error or end
            // of stream, and isn't counted.
            s->non_blocking(true);
            char c;
            beast::error_code ec;
            s->read_some(asio::buffer(&c, 1), ec);
            if (ec == asio::error::would_block) ++open;
        }
        // Published for the report, after which the thread only sleeps: returning would close the
        // sockets and take the idle load away.
        held = open;
        while (!stop) std::this_thread::sleep_for(50ms);
    });
    std::thread sweeper([&] {
        std::mt19937 rng(7);
        asio::io_context ioc;
        while (!stop) {
            // If the service drops the connection, the exception leads back here and the sweep
            // goes on over a new one. The request that failed is not counted.
            try {
                beast::tcp_stream stream(ioc);
                stream.socket().open(asio::ip::tcp::v4());
                stream.socket().bind({asio::ip::make_address("127.0.0.3"), 0});
                stream.socket().connect({asio::ip::make_address("127.0.0.1"), svc.port});
                while (!stop) {
                    // The next request is due 50 ms after this moment, so the time spent waiting
                    // for the answer is part of the interval. An answer slower than that is
                    // followed by the next request at once.
                    auto t0 = Clock::now();
                    http::request<http::string_body> req(http::verb::post,
                                                         "/Services/Score.asmx/GetScoresList", 11);
                    req.set(http::field::host, "x");
                    req.set(http::field::content_type, "application/x-www-form-urlencoded");
                    // A random group1 makes nearly each request a new filter, so a cached list is
                    // of little use. The empty mode and difficulty and the all-time window leave
                    // the service the widest search.
                    req.body() = testsupport::EncodeForm({{"gameKey", kGameKey},
                                                          {"version", "1"},
                                                          {"userKey", ""},
                                                          {"top", "100"},
                                                          {"language", ""},
                                                          {"difficult", ""},
                                                          {"gameMode", ""},
                                                          {"group1", "g" + std::to_string(rng())},
                                                          {"group2", ""},
                                                          {"group3", ""},
                                                          {"lastDays", "0"},
                                                          {"sortVal1", "1"},
                                                          {"sortVal2", "2"},
                                                          {"sortVal3", "3"}});
                    // Sets Content-Length from the body, so it has to come after the body is
                    // filled in; the service couldn't tell where the form ends without it.
                    req.prepare_payload();
                    http::write(stream, req);
                    beast::flat_buffer buf;
                    http::response<http::string_body> res;
                    http::read(stream, buf, res);
                    // Counts the answered requests, so the 503 and 429 counts are parts of this
                    // number.
                    ++sweeps;
                    if (res.result_int() == 503) ++sweepBusy;
                    if (res.result_int() == 429) ++sweepLimited;
                    // The list limit's steady rate: 20 a second.
                    std::this_thread::sleep_until(t0 + 50ms);
                }
            } catch (const std::exception&) {
            }
        }
    });
    std::this_thread::sleep_for(2s);  // the idle sockets are in place
    // A plain double is enough: the probe thread writes it once and it is read only after the
    // join.
    double healthP99 = -1;
    std::atomic<bool> stopProbe{false};
    std::thread probe([&] { healthP99 = HealthP99(svc.port, "127.0.0.4", stopProbe); });
    std::string script = dir + "/list-forwarded.lua";
    {
        // The inner block closes the file, so the script is complete on disk before wrk opens it.
        // It is written here rather than by PostScript because each request needs a new forwarded
        // address, which takes a `request` function.
        std::ofstream out(script);
        out << "wrk.method = \"POST\"\n"
            << "wrk.path = \"/Services/Score.asmx/GetScoresList\"\n"
            << "wrk.headers[\"Content-Type\"] = \"application/x-www-form-urlencoded\"\n"
            << "wrk.body = \"" << ListBody(7) << "\"\n"
            << "request = function()\n"
            << "  wrk.headers[\"X-Forwarded-For\"] = \"10.\" .. math.random(0, 255) .. \".\" .. "
               "math.random(0, 255) .. \".\" .. math.random(1, 254)\n"
            << "  return wrk.format()\n"
            << "end\n";
    }
    WrkResult others = Wrk(svc.Base(), wrkThreads, 32, 8, script);
    // The probe is stopped while the sweeper and the idle connections are still at work, so its
    // samples all come from the loaded service.
    stopProbe = true;
    probe.join();
    // Both threads loop until this is set, so it must come before the joins. The counters are
    // final once the joins return.
    stop = true;
    sweeper.join();
    idle.join();
    std::printf(
        "the hostile mix (SQLite, 1M plays; one address sweeping filters at 20/s, another "
        "opening 10,000 idle connections):\n");
    std::printf("  idle connections kept open: %d of 10000 (the per-address cap is 64)\n",
                held.load());
    std::printf("  sweeper: %d lists asked, %d answered 503 (over budget or busy), %d 429\n",
                sweeps.load(), sweepBusy.load(), sweepLimited.load());
    std::printf("  other clients' lists  %8.0f req/s  p99 %7.2f ms  (goal < 50 ms)  %s\n",
                others.rps, others.p99ms, others.errors.c_str());
    std::printf("  /healthz              p99 %7.2f ms  (goal < 10 ms)\n", healthP99);
}

}  // namespace

int main() {
    // Ten thousand connections need as many descriptors, here and in wrk.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    // Raises the soft limit to the hard one, as far as a process may go without privileges. Child
    // processes inherit it, which is how it reaches wrk and the services.
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    // Writing to a connection the other side has closed then gives an error the code can handle,
    // where the signal would end the program.
    signal(SIGPIPE, SIG_IGN);

    std::string dir = SKARNEL_BENCH_DIR;
    std::string league = dir + "/scores-1m.db";
    struct stat st {};
    // The store is reused for 12 hours, since making it is slow. The dates of its plays stay fixed
    // while the windows move with the clock, so an old store would slowly empty the 7-day list;
    // half a day changes it little.
    bool fresh = stat(league.c_str(), &st) == 0 && time(nullptr) - st.st_mtime < 12 * 3600;
    if (!fresh) {
        std::printf("making a store of %d plays by %d players...\n", kPlays, kPlayers);
        // Shows the message before the long wait, even when the output goes to a pipe and is
        // buffered.
        std::fflush(stdout);
        auto t0 = Clock::now();
        Generate(league);
        std::printf("  made in %.1f s\n", std::chrono::duration<double>(Clock::now() - t0).count());
    }

    // The list query on its own, through the ranking layer.
    {
        scores::StoreOptions one;
        // The queries run one after another in this process, so a single connection is enough, and
        // no HTTP is in the figures.
        one.connections = 1;
        auto store = scores::OpenStore("sqlite:" + league, one);
        scores::ScoresService service(*store, {}, scores::ServiceClock::System());
        std::printf("list query, top 100 of %d plays by %d players (SQLite, median of 200):\n",
                    kPlays, kPlayers);
        struct Shape {
            std::string label;
            scores::ListRequest request;
        };
        std::vector<Shape> shapes;
        // 0, the all-time window, has to stay last: the wider shapes below start from a copy of
        // the last request.
        for (int days : {7, 30, 0}) {
            scores::ListRequest r;
            r.gameKey = kGameKey;
            r.top = 100;
            r.difficult = "NORMAL";
            r.gameMode = "WAVES";
            r.lastDays = days;
            shapes.push_back({days == 0 ? "all-time" : std::to_string(days) + "-day", r});
        }
        // The shapes the game never asks for, which a sweeping client may.
        scores::ListRequest open = shapes.back().request;
        open.difficult = open.gameMode = "";
        shapes.push_back({"all-time, no mode or difficulty", open});
        // The same request is altered step by step and copied into the list each time, so the last
        // shape keeps the 7 days set here.
        open.lastDays = 7;
        shapes.push_back({"7-day, no mode or difficulty", open});
        open.group1 = "no such group";
        shapes.push_back({"7-day, a group matching nothing", open});
        for (const Shape& shape : shapes) {
            std::vector<double> ms;
            size_t rows = 0;
            for (int i = 0; i < 200; ++i) {
                auto t0 = Clock::now();
                // The time covers the query, the ranking and building the result. `rows` keeps the
                // size from the last run, which shows that a shape found what it should or, for
                // the unmatched group, nothing.
                rows = service.RankedList(shape.request).scores.size();
                ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            }
            // Sorted so that the element at 100 of the 200 can be printed as the median; it is the
            // upper of the two middle ones.
            std::sort(ms.begin(), ms.end());
            std::printf("  %-32s %6.3f ms  (%zu rows; goal < 5 ms)\n", shape.label.c_str(),
                        ms[ms.size() / 2], rows);
        }
    }

    unsigned cores = std::thread::hardware_concurrency();
    // wrk runs on the same machine, so it gets half of the cores and leaves the rest to the
    // service: 4 threads on 8 cores. The floor of 2 also covers an unknown core count, which is
    // reported as 0.
    int wrkThreads = static_cast<int>(std::max(2u, cores / 2));
    std::string listScript = PostScript(dir, "list", "GetScoresList", ListBody(7));
    // Only whether the variable is set counts, so even an empty value chooses this path.
    if (std::getenv("BENCH_SCORES_ONLY_POSTGRES")) {
        // Comes before the first use of the shared cluster, which ListsOnPostgres makes.
        testsupport::PgCluster::SetDurable(true);
        ListsOnPostgres(wrkThreads, listScript, cores);
        testsupport::PgCluster::StopShared();
        return 0;
    }
    {
        // Lives to the end of this block, so it is stopped before the next measurement starts a
        // service on the same file.
        Service svc(Unlimited("sqlite:" + league));
        if (!svc.port) {
            std::fprintf(stderr, "the service did not start\n");
            return 1;
        }
        // Both runs use the same threads, connections and duration, one after the other, so that
        // their ratio compares the requests and not the load.
        WrkResult health = Wrk(svc.Base() + "/healthz", wrkThreads, 64, 5);
        WrkResult list = Wrk(svc.Base(), wrkThreads, 64, 5, listScript);
        std::printf(
            "GetScoresList (7-day, top 100, 1M plays) vs GET /healthz, wrk -c64, %u cores:\n",
            cores);
        std::printf("  healthz        %10.0f req/s  p99 %7.2f ms\n", health.rps, health.p99ms);
        std::printf("  GetScoresList  %10.0f req/s  p99 %7.2f ms\n", list.rps, list.p99ms);
        std::printf("  ratio          %9.1f %%  (goal >= 50 %%)\n",
                    health.rps > 0 ? 100 * list.rps / health.rps : 0);

        {
            // The same without the list cache: every request runs the query.
            std::vector<std::string> args = Unlimited("sqlite:" + league);
            args.insert(args.end(), {"--list-cache-seconds", "0"});
            // Runs beside the first service on the same store; that one gets no requests
            // meanwhile, so it takes little from the figure.
            Service uncached(args);
            WrkResult raw = Wrk(uncached.Base(), wrkThreads, 64, 5, listScript);
            std::printf(
                "  without the list cache %8.0f req/s  p99 %7.2f ms  (%.1f %% of healthz)\n",
                raw.rps, raw.p99ms, health.rps > 0 ? 100 * raw.rps / health.rps : 0);
        }

        // Ten thousand keep-alive connections at once, all asking for lists.
        WrkResult many;
        std::pair<double, double> memory;
        // Samples six seconds into a run of ten, when the connections have had time to open and
        // are still being served. `memory` is written by this thread and read only after the join.
        std::thread sampler([&] {
            std::this_thread::sleep_for(6s);
            memory = svc.MemoryMiB();
        });
        many = Wrk(svc.Base(), wrkThreads, 10000, 10, listScript);
        sampler.join();
        std::printf("10,000 keep-alive connections serving GetScoresList:\n");
        std::printf("  %10.0f req/s  p99 %7.2f ms  %s\n", many.rps, many.p99ms,
                    many.errors.empty() ? "no errors" : many.errors.c_str());
        std::printf(
            "  service memory under that load: %.1f MiB proportional share (%.1f MiB resident)\n",
            memory.first, memory.second);
    }

    // Starts its own service on the league, because it needs other arguments than the runs above.
    HostileMix(dir, league, wrkThreads);

    // Plays written, each on disk before its answer.
    auto addBench = [&](const std::string& name, const std::string& db) {
        Service svc(Unlimited(db));
        if (!svc.port) {
            std::fprintf(stderr, "the %s service did not start\n", name.c_str());
            return;
        }
        // The service must be running by now, since the key in the script comes from it.
        std::string script = PostScript(dir, "add-" + name, "AddScore", AddBody(NewKey(svc.port)));
        std::atomic<bool> stop{false};
        double healthP99 = -1;
        // Asks from another address than wrk, over its own connection, so the figure shows what a
        // separate client sees while plays are written.
        std::thread probe([&] { healthP99 = HealthP99(svc.port, "127.0.0.4", stop); });
        WrkResult add = Wrk(svc.Base(), wrkThreads, 32, 5, script);
        stop = true;
        probe.join();
        std::printf("  AddScore on %-10s %8.0f plays/s  p99 %7.2f ms  %s\n", name.c_str(), add.rps,
                    add.p99ms, add.errors.c_str());
        std::printf("    /healthz meanwhile      p99 %7.2f ms  (goal < 10 ms)\n", healthP99);
    };
    std::printf("AddScore, wrk -c32, synchronous commits:\n");
    // Plays go into an empty store of their own, so that they don't add to the league, which a
    // later run may use again. The side files are removed for the same reason as in Generate.
    std::string addDb = dir + "/scores-add.db";
    std::filesystem::remove(addDb);
    std::filesystem::remove(addDb + "-wal");
    std::filesystem::remove(addDb + "-shm");
    addBench("SQLite", "sqlite:" + addDb);
    // A PostgreSQL that can't be used costs only its own figures: the exception is reported as not
    // measured and the run ends normally.
    try {
        testsupport::PgCluster::SetDurable(true);
        addBench("PostgreSQL", testsupport::PgCluster::Shared().NewDatabase());
        ListsOnPostgres(wrkThreads, listScript, cores);
    } catch (const std::exception& e) {
        std::printf("  PostgreSQL: not measured (%s)\n", e.what());
    }
    // After the try block, so it is reached whether or not the PostgreSQL part threw.
    testsupport::PgCluster::StopShared();
    // The goals are printed beside the figures but don't affect the exit code.
    return 0;
}

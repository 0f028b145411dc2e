// The scores service under load, printed as figures of one run:
//  - the list query over 1,000,000 plays of 100,000 players (SQLite), median
//    time for the 7-day, 30-day and all-time windows;
//  - with wrk on loopback: GetScoresList requests per second as a share of a
//    bare GET /healthz of the same server, AddScore per second on SQLite and
//    on PostgreSQL, p99 latencies, and 10,000 keep-alive connections held
//    open while lists are served, with the service's memory at that load.
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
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

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kPlays = 1000000;
constexpr int kPlayers = 100000;
constexpr int64_t kTicksPerDay = 864000000000;
const char* kGameKey = scores::kSkarnelGameKey;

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
    std::filesystem::remove(path + "-wal");
    std::filesystem::remove(path + "-shm");
    { scores::OpenStore("sqlite:" + path, {1, ""}); }  // the schema
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr, nullptr);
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
        scores::KeyHash h = scores::HashUserKey("player-" + std::to_string(i));
        std::string nick = "Player " + std::to_string(i);
        sqlite3_bind_int64(user, 1, i);
        sqlite3_bind_blob(user, 2, h.data(), static_cast<int>(h.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(user, 3, nick.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(user);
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
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> u(0, 1);
    int64_t now = scores::ServiceClock::System().nowTicks();
    for (int i = 0; i < kPlays; ++i) {
        double r = u(rng);
        sqlite3_bind_int64(play, 1, 1 + static_cast<int64_t>(u(rng) * kPlayers) % kPlayers);
        sqlite3_bind_int64(play, 2, now - static_cast<int64_t>(u(rng) * 365 * kTicksPerDay));
        sqlite3_bind_double(play, 3, std::floor(200000 * r * r * r));
        sqlite3_bind_double(play, 4, std::round((20 + 580 * u(rng)) * 100) / 100);
        sqlite3_bind_double(play, 5, 1 + std::floor(40 * r));
        sqlite3_step(play);
        sqlite3_reset(play);
    }
    sqlite3_finalize(play);
    sqlite3_exec(db, "COMMIT; ANALYZE", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// A running skarnel-scores.
struct Service {
    pid_t pid = -1;
    uint16_t port = 0;

    explicit Service(std::vector<std::string> args) {
        int out[2];
        if (pipe(out) != 0) return;
        pid = fork();
        if (pid == 0) {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            std::vector<char*> argv{const_cast<char*>(SKARNEL_SCORES_BINARY)};
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        std::string line;
        for (int i = 0; i < 300 && line.find('\n') == std::string::npos; ++i) {
            pollfd p{out[0], POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char c[256];
            ssize_t n = read(out[0], c, sizeof c);
            if (n <= 0) break;
            line.append(c, static_cast<size_t>(n));
        }
        close(out[0]);
        size_t colon = line.rfind(':');
        if (line.find("listening") != std::string::npos && colon != std::string::npos)
            port = std::stoi(line.substr(colon + 1));
    }
    ~Service() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(port); }

    // Resident memory in MiB, now and at its peak.
    std::pair<double, double> MemoryMiB() const {
        std::ifstream in("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        double rss = 0, hwm = 0;
        while (std::getline(in, line)) {
            if (line.rfind("VmRSS:", 0) == 0) rss = std::stod(line.substr(6)) / 1024;
            if (line.rfind("VmHWM:", 0) == 0) hwm = std::stod(line.substr(6)) / 1024;
        }
        return {rss, hwm};
    }
};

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
            "0"};
}

struct WrkResult {
    double rps = 0;
    double p99ms = 0;
    std::string errors;
    std::string raw;
};

double ToMs(const std::string& value, const std::string& unit) {
    double v = std::stod(value);
    if (unit == "us") return v / 1000;
    if (unit == "s") return v * 1000;
    return v;
}

WrkResult Wrk(const std::string& url, int threads, int connections, int seconds,
              const std::string& script = "") {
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
    if (std::regex_search(r.raw, m, std::regex("Non-2xx or 3xx responses:\\s*[0-9]+"))) {
        r.errors += (r.errors.empty() ? "" : "; ") + m[0].str();
    }
    if (r.rps == 0) std::fprintf(stderr, "wrk said:\n%s\n", r.raw.c_str());
    return r;
}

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

std::string ListBody(int lastDays) {
    return testsupport::EncodeForm({{"gameKey", kGameKey},
                                    {"version", "1"},
                                    {"userKey", ""},
                                    {"top", "100"},
                                    {"language", ""},
                                    {"difficult", "NORMAL"},
                                    {"gameMode", "WAVES"},
                                    {"group1", ""},
                                    {"group2", ""},
                                    {"group3", ""},
                                    {"lastDays", std::to_string(lastDays)},
                                    {"sortVal1", "1"},
                                    {"sortVal2", "2"},
                                    {"sortVal3", "3"}});
}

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

std::string AddBody(const std::string& key) {
    return testsupport::EncodeForm({{"gameKey", kGameKey},
                                    {"version", "1"},
                                    {"value1", "1250"},
                                    {"value2", "75.5"},
                                    {"value3", "3"},
                                    {"difficult", "EASY"},
                                    {"gameMode", "WAVES"},
                                    {"userKey", key},
                                    {"group1", ""},
                                    {"group2", ""},
                                    {"group3", ""}});
}

}  // namespace

int main() {
    // Ten thousand connections need as many descriptors, here and in wrk.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    signal(SIGPIPE, SIG_IGN);

    std::string dir = SKARNEL_BENCH_DIR;
    std::string league = dir + "/scores-1m.db";
    struct stat st {};
    bool fresh = stat(league.c_str(), &st) == 0 && time(nullptr) - st.st_mtime < 12 * 3600;
    if (!fresh) {
        std::printf("making a store of %d plays by %d players...\n", kPlays, kPlayers);
        std::fflush(stdout);
        auto t0 = Clock::now();
        Generate(league);
        std::printf("  made in %.1f s\n", std::chrono::duration<double>(Clock::now() - t0).count());
    }

    // The list query on its own, through the ranking layer.
    {
        auto store = scores::OpenStore("sqlite:" + league, {1, ""});
        scores::ScoresService service(*store, {}, scores::ServiceClock::System());
        std::printf("list query, top 100 of %d plays by %d players (SQLite, median of 200):\n",
                    kPlays, kPlayers);
        for (int days : {7, 30, 0}) {
            scores::ListRequest r;
            r.gameKey = kGameKey;
            r.top = 100;
            r.difficult = "NORMAL";
            r.gameMode = "WAVES";
            r.lastDays = days;
            std::vector<double> ms;
            size_t rows = 0;
            for (int i = 0; i < 200; ++i) {
                auto t0 = Clock::now();
                rows = service.RankedList(r).scores.size();
                ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            }
            std::sort(ms.begin(), ms.end());
            std::printf("  %-8s %6.3f ms  (%zu rows; goal < 5 ms)\n",
                        days == 0 ? "all-time" : (std::to_string(days) + "-day").c_str(),
                        ms[ms.size() / 2], rows);
        }
    }

    unsigned cores = std::thread::hardware_concurrency();
    int wrkThreads = static_cast<int>(std::max(2u, cores / 2));
    std::string listScript = PostScript(dir, "list", "GetScoresList", ListBody(7));
    {
        Service svc(Unlimited("sqlite:" + league));
        if (!svc.port) {
            std::fprintf(stderr, "the service did not start\n");
            return 1;
        }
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
            Service uncached(args);
            WrkResult raw = Wrk(uncached.Base(), wrkThreads, 64, 5, listScript);
            std::printf(
                "  without the list cache %8.0f req/s  p99 %7.2f ms  (%.1f %% of healthz)\n",
                raw.rps, raw.p99ms, health.rps > 0 ? 100 * raw.rps / health.rps : 0);
        }

        // Ten thousand keep-alive connections at once, all asking for lists.
        WrkResult many;
        std::pair<double, double> memory;
        std::thread sampler([&] {
            std::this_thread::sleep_for(6s);
            memory = svc.MemoryMiB();
        });
        many = Wrk(svc.Base(), wrkThreads, 10000, 10, listScript);
        sampler.join();
        std::printf("10,000 keep-alive connections serving GetScoresList:\n");
        std::printf("  %10.0f req/s  p99 %7.2f ms  %s\n", many.rps, many.p99ms,
                    many.errors.empty() ? "no errors" : many.errors.c_str());
        std::printf("  service memory under that load: %.1f MiB resident (peak %.1f MiB)\n",
                    memory.first, memory.second);
    }

    // Plays written, each on disk before its answer.
    auto addBench = [&](const std::string& name, const std::string& db) {
        Service svc(Unlimited(db));
        if (!svc.port) {
            std::fprintf(stderr, "the %s service did not start\n", name.c_str());
            return;
        }
        std::string script = PostScript(dir, "add-" + name, "AddScore", AddBody(NewKey(svc.port)));
        WrkResult add = Wrk(svc.Base(), wrkThreads, 32, 5, script);
        std::printf("  AddScore on %-10s %8.0f plays/s  p99 %7.2f ms  %s\n", name.c_str(), add.rps,
                    add.p99ms, add.errors.c_str());
    };
    std::printf("AddScore, wrk -c32, synchronous commits:\n");
    std::string addDb = dir + "/scores-add.db";
    std::filesystem::remove(addDb);
    std::filesystem::remove(addDb + "-wal");
    std::filesystem::remove(addDb + "-shm");
    addBench("SQLite", "sqlite:" + addDb);
    try {
        testsupport::PgCluster::SetDurable(true);
        addBench("PostgreSQL", testsupport::PgCluster::Shared().NewDatabase());
    } catch (const std::exception& e) {
        std::printf("  AddScore on PostgreSQL: not measured (%s)\n", e.what());
    }
    testsupport::PgCluster::StopShared();
    return 0;
}

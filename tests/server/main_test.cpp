// The real skarnel-scores program: its command line, a graceful stop, and
// kill -9 in the middle of a stream of plays, and two processes behind
// HAProxy on a PostgreSQL primary and replica.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "store.h"
#include "support/service_process.h"
#include "support/test_service.h"

namespace {

using namespace testsupport;
using namespace std::chrono_literals;

// Port 0 lets the system choose both ports, so a caller has to ask Port() where the service
// listens. The add burst of a billion keeps the play limit out of the way of a stream sent as fast
// as it will go.
std::vector<std::string> Args(const std::string& url) {
    return {"--listen",        "127.0.0.1:0",      "--db",       url,
            "--no-access-log", "--threads",        "4",          "--add-burst",
            "1000000000",      "--metrics-listen", "127.0.0.1:0"};
}

// The parameter picks the store, so the same kill and restart runs against each backend listed in
// the instantiation below.
class KillTest : public ::testing::TestWithParam<Backend> {};

// Four streams add plays until the process is killed, then a second process starts on the same
// store and the plays are read back. What is checked is the promise made by a 200.
TEST_P(KillTest, EveryAcknowledgedPlaySurvivesKill9) {
    TempDir dir;
    std::string url = FreshStoreUrl(GetParam(), dir);
    std::set<double> acknowledged;
    {
        // The inner block ends this process object before another one is started on the same
        // store.
        ServiceProcess service(Args(url));
        uint16_t port = service.Port();
        ASSERT_NE(port, 0) << "the service did not start";
        Response created = PostForm(port, "CreateUser",
                                    {{"nick", "Ann"},
                                     {"language", ""},
                                     {"deviceID", ""},
                                     {"deviceName", ""},
                                     {"deviceType", ""},
                                     {"deviceOs", ""}});
        std::string key;
        ASSERT_TRUE(ReadStringElement(created.body, &key));
        std::mutex mutex;
        std::atomic<bool> stop{false};
        std::vector<std::thread> streams;
        // Each stream numbers its plays from its own million, so the values tell the plays apart:
        // stream 2 sends 2000000, 2000001 and so on. Whole numbers of this size are exact in a
        // double, so looking them up in a set later is reliable.
        for (int t = 0; t < 4; ++t) {
            // The stream number is captured by value because the loop variable changes while the
            // threads run. The rest is shared by reference and outlives the threads, which are
            // joined inside this block.
            streams.emplace_back([&, t] {
                for (int i = 0; !stop; ++i) {
                    double value = t * 1000000 + i;
                    Response r =
                        PostForm(port, "AddScore",
                                 AddScoreFields(key, std::to_string(i + t * 1000000), "1", "1"));
                    // Only a 200 counts as acknowledged. Another non-zero status just moves on to
                    // the next value, and status 0 ends the stream.
                    if (r.status == 200) {
                        std::lock_guard lock(mutex);
                        acknowledged.insert(value);
                    } else if (r.status == 0) {
                        return;  // the service is gone
                    }
                }
            });
        }
        std::this_thread::sleep_for(600ms);
        // The result is the negated signal number for a process that a signal ended, against 0 for
        // the orderly exit after SIGTERM further down.
        EXPECT_EQ(service.Signal(SIGKILL), -SIGKILL);
        // This comes after the kill on purpose. Set earlier, it would let the streams fall quiet
        // first, and the kill would no longer land among requests in flight.
        stop = true;
        for (auto& t : streams) t.join();
    }
    // With an empty set the loop over acknowledged plays would check nothing and pass, so a real
    // stream is required first.
    ASSERT_GT(acknowledged.size(), 10u);

    // A restart on the same store finds every play it acknowledged.
    ServiceProcess again(Args(url));
    ASSERT_NE(again.Port(), 0);
    // The test reads the store directly, once the restarted process is up, so it sees the plays as
    // they stand after the restart.
    auto store = scores::OpenStore(url, {});
    std::set<double> stored;
    store->ScanPlays({kGameKey, "", "", "", "", "", "", std::nullopt, std::nullopt, {}}, 1000,
                     [&](const scores::ScannedPlay& p) {
                         stored.insert(p.value1);
                         return true;
                     });
    // The check goes one way only. A play may be stored without being in the acknowledged set,
    // when the kill came between the write and its answer.
    for (double v : acknowledged) EXPECT_TRUE(stored.count(v)) << "lost play " << v;
    EXPECT_EQ(again.Signal(SIGTERM), 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, KillTest,
                         ::testing::Values(Backend::kSqlite, Backend::kPostgres), BackendName);

TEST(Program, BadCommandLinesExitWithUsage) {
    // Each case is one option and one bad value. Keep at least two strings in a case, since the
    // trace line reads the first two.
    for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
             {"--listen", "nowhere"},
             {"--game-key", "not-a-guid"},
             {"--threads", "0"},
             {"--tls-cert", "x.pem"},
             {"--frobnicate", "1"},
             {"--db", "mysql://x"},
             {"--max-connections", "0"},
             {"--max-connections-per-address", "-1"},
             {"--metrics-listen", "nowhere"},
             {"--query-budget", "0"},
             {"--store-queue", "0"},
         }) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        ServiceProcess p(args);
        // No signal is sent, so the program has to give up by itself.
        int code = p.Wait();
        EXPECT_NE(code, 0);
    }
}

TEST(Program, VersionAndHelp) {
    ServiceProcess version({"--version"});
    EXPECT_EQ(version.Wait(), 0);
    ServiceProcess help({"--help"});
    EXPECT_EQ(help.Wait(), 0);
}

TEST(Program, TermStopsCleanly) {
    TempDir dir;
    // The directory is declared before the process and so is destroyed after it, which keeps the
    // database file in place for as long as the service runs.
    ServiceProcess p(Args("sqlite:" + dir.path() + "/s.db"));
    uint16_t port = p.Port();
    ASSERT_NE(port, 0);
    EXPECT_EQ(Request(port, "GET", "/healthz", "", "").status, 200);
    EXPECT_EQ(p.Signal(SIGTERM), 0);
}

// A streaming replica of the shared test cluster, on a socket of its own.
class Replica {
  public:
    // Each step that fails returns early and leaves running_ false, so a caller must check
    // running() before using the replica.
    explicit Replica(const std::string& primarySocketDir) {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/skarnel-replica-XXXXXX";
        if (!mkdtemp(tmpl)) return;
        dir_ = tmpl;
        // PostgreSQL will not run as root. A directory made by root is closed to other users, so
        // it is handed to the postgres account before the backup writes into it.
        if (geteuid() == 0) {
            passwd* pw = getpwnam("postgres");
            if (!pw || chown(dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0) return;
        }
        // The -R option writes the standby settings into the copy, so that it starts as a follower
        // of the primary. Streaming the log alongside makes the copy complete in itself, and a
        // fast checkpoint saves waiting for the next scheduled one.
        if (AsPostgres({PG_BIN_DIR "/pg_basebackup", "-D", dir_ + "/data", "-R", "-X", "stream",
                        "-c", "fast", "-h", primarySocketDir, "-U", "postgres"}) != 0)
            return;
        // With no TCP address and a socket directory of its own, the replica cannot collide with
        // the primary. Turning fsync off is fine for data that is thrown away. A hot standby needs
        // max_connections at least as high as its primary's, so raise both together.
        std::string opts = "-c listen_addresses='' -c unix_socket_directories=" + dir_ +
                           " -c fsync=off -c hot_standby=on -c max_connections=200";
        running_ = AsPostgres({PG_BIN_DIR "/pg_ctl", "-D", dir_ + "/data", "-l",
                               dir_ + "/server.log", "-o", opts, "-w", "-t", "60", "start"}) == 0;
        // The log is copied into memory so that the test can print it in its failure message. It
        // stays empty when an earlier step failed.
        if (!running_) {
            std::ifstream in(dir_ + "/server.log");
            std::stringstream text;
            text << in.rdbuf();
            log_ = text.str();
        }
    }
    // The server is stopped before its files are removed. Immediate mode skips the shutdown
    // checkpoint, which discarded data does not need, and the error_code form keeps remove_all
    // from throwing out of a destructor. The directory is removed even if the server never
    // started.
    ~Replica() {
        if (running_)
            AsPostgres(
                {PG_BIN_DIR "/pg_ctl", "-D", dir_ + "/data", "-m", "immediate", "-w", "stop"});
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }
    bool running() const { return running_; }
    const std::string& log() const { return log_; }
    const std::string& socketDir() const { return dir_; }

  private:
    static int AsPostgres(const std::vector<std::string>& args) {
        return RunAsPostgres(args, /*quiet=*/true);
    }
    std::string dir_;
    std::string log_;
    bool running_ = false;
};

// Binding to port 0 makes the system pick a port, and the acceptor gives it up again on return.
// HAProxy's configuration must name the ports in advance, and a replacement process must come back
// on the same one, so port 0 in the arguments would not do.
uint16_t FreePort() {
    boost::asio::io_context ioc;
    boost::asio::ip::tcp::acceptor a(ioc, {boost::asio::ip::make_address("127.0.0.1"), 0});
    return a.local_endpoint().port();
}

// Turns an encoded socket path back into a plain one: "%2Ftmp%2Fpg" becomes "/tmp/pg". Each pass
// shortens the string and adds no new match, so the loop ends.
std::string Unescape(std::string s) {
    for (size_t p; (p = s.find("%2F")) != std::string::npos;) s.replace(p, 3, "/");
    return s;
}

// HAProxy in front of two service processes on one PostgreSQL primary, lists
// read on a streaming replica. Under a stream of plays one process is
// killed and replaced, then the other: no acknowledged play is lost, the
// list limit holds across both, and a play shows in both processes' lists
// within a second.
TEST(Program, TwoProcessesBehindHaproxyLoseNothing) {
    std::string url = PgCluster::Shared().NewDatabase();
    scores::OpenStore(url, {});  // the schema, before the replica copies it
    // Everything after "host=" is taken, so this relies on host being the last parameter of the
    // URL.
    std::string host = url.substr(url.find("host=") + 5);
    Replica replica(Unescape(host));
    ASSERT_TRUE(replica.running()) << "the replica did not start:\n" << replica.log();
    // The URL is kept up to and including "host=" and only the socket directory changes, which
    // names the same database on the replica.
    std::string readUrl = url.substr(0, url.find("host=") + 5) + replica.socketDir();
    uint16_t ports[2] = {FreePort(), FreePort()};
    auto args = [&](int i) {
        return std::vector<std::string>{"--listen", "127.0.0.1:" + std::to_string(ports[i]), "--db",
                                        url, "--db-read", readUrl, "--no-access-log", "--threads",
                                        "4", "--metrics-listen", "127.0.0.1:0", "--trust-proxy",
                                        "127.0.0.1", "--add-burst", "1000000000", "--add-every",
                                        "0", "--list-burst", "10", "--list-per-second", "0.001",
                                        // Long enough that only a notification
                                        // shows another process's play in time.
                                        "--list-cache-seconds", "30"};
    };
    std::unique_ptr<ServiceProcess> service[2];
    for (int i = 0; i < 2; ++i) {
        service[i] = std::make_unique<ServiceProcess>(args(i));
        ASSERT_EQ(service[i]->Port(), ports[i]) << "service " << i << " did not start";
    }
    TempDir dir;
    uint16_t front = FreePort();
    {
        // The surrounding block closes the file, and so flushes it, before HAProxy reads it.
        std::ofstream cfg(dir.path() + "/haproxy.cfg");
        // HAProxy may send a failed request again, to the other server too, so one play can reach
        // the service more than once. A single failed or good check, 100 ms apart, takes a server
        // out or brings it back.
        cfg << "global\n  maxconn 4096\n"
            << "defaults\n  mode http\n  timeout connect 1s\n  timeout client 10s\n"
            << "  timeout server 10s\n  retries 3\n  option redispatch\n  option forwardfor\n"
            << "frontend in\n  bind 127.0.0.1:" << front << "\n  default_backend scores\n"
            << "backend scores\n  balance roundrobin\n  option httpchk GET /healthz\n"
            << "  retry-on all-retryable-errors\n"
            << "  server s0 127.0.0.1:" << ports[0] << " check inter 100ms fall 1 rise 1\n"
            << "  server s1 127.0.0.1:" << ports[1] << " check inter 100ms fall 1 rise 1\n";
    }
    pid_t haproxy = fork();
    // The child silences its output and becomes HAProxy. The -db option keeps it in the
    // foreground, so the pid stays the right one to kill. If it cannot be started, _exit leaves
    // without running the test's own cleanup in the child.
    if (haproxy == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execlp("haproxy", "haproxy", "-db", "-f", (dir.path() + "/haproxy.cfg").c_str(), nullptr);
        _exit(127);
    }
    ASSERT_GT(haproxy, 0);
    // A failed ASSERT returns from the test at once, so the kill sits in a destructor. Waiting
    // afterwards leaves no zombie behind.
    struct Reaper {
        pid_t pid;
        ~Reaper() {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    } reaper{haproxy};
    auto through = [&](const std::string& op, const FormFields& f,
                       const std::map<std::string, std::string>& headers = {}) {
        return Request(front, "POST", "/Services/Score.asmx/" + op, EncodeForm(f),
                       "application/x-www-form-urlencoded", headers);
    };
    Response created;
    // HAProxy needs a moment to listen and to pass its first health checks. A hundred tries with
    // 50 ms between them allow it at least five seconds.
    for (int i = 0; i < 100 && created.status != 200; ++i) {
        std::this_thread::sleep_for(50ms);
        created = through("CreateUser", {{"nick", "Ann"},
                                         {"language", "en"},
                                         {"deviceID", ""},
                                         {"deviceName", ""},
                                         {"deviceType", ""},
                                         {"deviceOs", ""}});
    }
    ASSERT_EQ(created.status, 200) << "HAProxy did not pass requests on";
    std::string key;
    ASSERT_TRUE(ReadStringElement(created.body, &key));

    // Eight clients send plays, each under its own id, again and again
    // until one is acknowledged, as the game's outbox does.
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::set<std::string> acknowledged;
    std::atomic<int> unanswered{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < 8; ++c) {
        clients.emplace_back([&, c] {
            for (int i = 0; !stop; ++i) {
                // Client 3's first play is "c3-0". The id stays the same over all attempts, so a
                // repeat of a play whose answer was lost can be told from a new one.
                std::string id = "c" + std::to_string(c) + "-" + std::to_string(i);
                FormFields f = AddScoreFields(key, std::to_string(i), "1", "1");
                f.emplace_back("playId", id);
                bool ok = false;
                // Stop is looked at only between plays, so a play already begun still gets all its
                // attempts. The pauses alone add up to a second, time enough for requests to move
                // to the surviving process.
                for (int attempt = 0; attempt < 50 && !ok; ++attempt) {
                    ok = through("AddScore", f).status == 200;
                    if (!ok) std::this_thread::sleep_for(20ms);
                }
                if (!ok) ++unanswered;
                // The lock is taken after the attempts, so clients do not wait for each other's
                // requests.
                std::lock_guard lock(mutex);
                if (ok) acknowledged.insert(id);
            }
        });
    }
    // The second process is killed only after the first one's replacement has reported its port
    // and had 1500 ms to be taken back by HAProxy, so one of them can always answer.
    for (int i = 0; i < 2; ++i) {
        std::this_thread::sleep_for(1500ms);
        service[i]->Signal(SIGKILL);
        std::this_thread::sleep_for(300ms);
        // The new process is started before the assignment drops the old object, so the old one
        // must already be dead or its port would still be taken.
        service[i] = std::make_unique<ServiceProcess>(args(i));
        ASSERT_EQ(service[i]->Port(), ports[i]) << "the replacement " << i << " did not start";
    }
    std::this_thread::sleep_for(1500ms);
    stop = true;
    for (auto& t : clients) t.join();
    EXPECT_EQ(unanswered.load(), 0);
    std::vector<std::string> stored =
        PgCluster::Shared().Query(url, "SELECT play_id FROM plays WHERE play_id IS NOT NULL");
    // The set drops repeats, so equal sizes mean that each id was stored once.
    std::set<std::string> storedIds(stored.begin(), stored.end());
    EXPECT_EQ(stored.size(), storedIds.size()) << "a play was stored twice";
    EXPECT_GT(acknowledged.size(), 50u);
    for (const std::string& id : acknowledged) EXPECT_TRUE(storedIds.count(id)) << "lost " << id;

    // One client's list limit, through both processes by turns: one burst.
    FormFields list = {{"gameKey", kGameKey}, {"version", "1"},  {"userKey", ""},
                       {"top", "10"},         {"language", ""},  {"difficult", ""},
                       {"gameMode", ""},      {"group1", ""},    {"group2", ""},
                       {"group3", ""},        {"lastDays", "0"}, {"sortVal1", "1"},
                       {"sortVal2", "2"},     {"sortVal3", "3"}};
    // The game's own list, which an index serves: each costs its one token
    // (a slow one on a busy machine costs more, never less).
    list[5].second = "EASY";
    // Positions 5 and 6 are difficult and gameMode. A field inserted before them in the list above
    // would send these values to the wrong place.
    list[6].second = "WAVES";
    int served = 0, limited = 0;
    // Taking turns gives each process about 15 of the 30 requests. Separate bursts would serve
    // about 20, a shared one no more than ten.
    for (int i = 0; i < 30; ++i) {
        int status = through("GetScoresList", list).status;
        served += status == 200;
        limited += status == 429;
    }
    EXPECT_LE(served, 10) << "each process let the client have its own burst";
    EXPECT_GE(served, 1);
    // Every answer has to be a 200 or a 429. An error from HAProxy or a service would leave the
    // sum short.
    EXPECT_EQ(served + limited, 30);

    // A play through one process shows in the other's list within a second.
    FormFields f = AddScoreFields(key, "999999", "1", "1");
    // This goes straight to the first process, past HAProxy, so that it is certain which process
    // took the play and which one has to hear of it.
    ASSERT_EQ(PostForm(ports[0], "AddScore", f).status, 200);
    auto began = std::chrono::steady_clock::now();
    bool seen = false;
    for (int i = 0; !seen && std::chrono::steady_clock::now() - began < 1s; ++i) {
        // Each look from an address of its own, so the limit stays out of it.
        Response r = Request(ports[1], "POST", "/Services/Score.asmx/GetScoresList",
                             EncodeForm(list), "application/x-www-form-urlencoded",
                             {{"X-Forwarded-For", "198.51.100." + std::to_string(i % 250)}});
        seen = r.body.find("999999") != std::string::npos;
        if (!seen) std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(seen) << "the other process did not show the play within a second";
}

}  // namespace

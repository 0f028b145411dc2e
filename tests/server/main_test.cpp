// The real skarnel-scores program: its command line, a graceful stop, and
// kill -9 in the middle of a stream of plays.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "store.h"
#include "support/test_service.h"

namespace {

using namespace testsupport;
using namespace std::chrono_literals;

// One run of the binary with its standard output on a pipe.
class ServiceProcess {
  public:
    explicit ServiceProcess(std::vector<std::string> args) {
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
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
        out_ = out[0];
    }
    ~ServiceProcess() {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
    }

    // The port from the "listening on" line, or 0 when the program did not
    // get that far within a few seconds.
    uint16_t Port() {
        std::string line;
        auto deadline = std::chrono::steady_clock::now() + 20s;
        while (line.find('\n') == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char c[256];
            ssize_t n = read(out_, c, sizeof c);
            if (n <= 0) break;
            line.append(c, static_cast<size_t>(n));
        }
        size_t colon = line.rfind(':', line.find('\n'));
        if (line.find("listening on") == std::string::npos || colon == std::string::npos) return 0;
        return static_cast<uint16_t>(std::stoi(line.substr(colon + 1)));
    }

    // Sends `sig` and waits for the exit; returns the exit code, or -signal.
    int Signal(int sig) {
        kill(pid_, sig);
        int status = 0;
        waitpid(pid_, &status, 0);
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }

    int Wait() {
        int status = 0;
        waitpid(pid_, &status, 0);
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    bool reaped_ = false;
};

std::vector<std::string> Args(const std::string& url) {
    return {"--listen",  "127.0.0.1:0", "--db",        url,         "--no-access-log",
            "--threads", "4",           "--add-burst", "1000000000"};
}

class KillTest : public ::testing::TestWithParam<Backend> {};

TEST_P(KillTest, EveryAcknowledgedPlaySurvivesKill9) {
    TempDir dir;
    std::string url = FreshStoreUrl(GetParam(), dir);
    std::set<double> acknowledged;
    {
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
        for (int t = 0; t < 4; ++t) {
            streams.emplace_back([&, t] {
                for (int i = 0; !stop; ++i) {
                    double value = t * 1000000 + i;
                    Response r = PostForm(port, "AddScore",
                                          {{"gameKey", kGameKey},
                                           {"version", "1"},
                                           {"value1", std::to_string(i + t * 1000000)},
                                           {"value2", "1"},
                                           {"value3", "1"},
                                           {"difficult", "EASY"},
                                           {"gameMode", "WAVES"},
                                           {"userKey", key},
                                           {"group1", ""},
                                           {"group2", ""},
                                           {"group3", ""}});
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
        EXPECT_EQ(service.Signal(SIGKILL), -SIGKILL);
        stop = true;
        for (auto& t : streams) t.join();
    }
    ASSERT_GT(acknowledged.size(), 10u);

    // A restart on the same store finds every play it acknowledged.
    ServiceProcess again(Args(url));
    ASSERT_NE(again.Port(), 0);
    auto store = scores::OpenStore(url, {});
    std::set<double> stored;
    store->ScanPlays({kGameKey, "", "", "", "", "", "", std::nullopt, {}}, 1000,
                     [&](const scores::ScannedPlay& p) {
                         stored.insert(p.value1);
                         return true;
                     });
    for (double v : acknowledged) EXPECT_TRUE(stored.count(v)) << "lost play " << v;
    EXPECT_EQ(again.Signal(SIGTERM), 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, KillTest,
                         ::testing::Values(Backend::kSqlite, Backend::kPostgres), BackendName);

TEST(Program, BadCommandLinesExitWithUsage) {
    for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
             {"--listen", "nowhere"},
             {"--game-key", "not-a-guid"},
             {"--threads", "0"},
             {"--tls-cert", "x.pem"},
             {"--frobnicate", "1"},
             {"--db", "mysql://x"},
         }) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        ServiceProcess p(args);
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
    ServiceProcess p(Args("sqlite:" + dir.path() + "/s.db"));
    uint16_t port = p.Port();
    ASSERT_NE(port, 0);
    EXPECT_EQ(Request(port, "GET", "/healthz", "", "").status, 200);
    EXPECT_EQ(p.Signal(SIGTERM), 0);
}

}  // namespace

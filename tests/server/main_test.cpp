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
#include "support/service_process.h"
#include "support/test_service.h"

namespace {

using namespace testsupport;
using namespace std::chrono_literals;

std::vector<std::string> Args(const std::string& url) {
    return {"--listen",        "127.0.0.1:0",      "--db",       url,
            "--no-access-log", "--threads",        "4",          "--add-burst",
            "1000000000",      "--metrics-listen", "127.0.0.1:0"};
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
                    Response r =
                        PostForm(port, "AddScore",
                                 AddScoreFields(key, std::to_string(i + t * 1000000), "1", "1"));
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
             {"--max-connections", "0"},
             {"--max-connections-per-address", "-1"},
             {"--metrics-listen", "nowhere"},
             {"--query-budget", "0"},
             {"--store-queue", "0"},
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

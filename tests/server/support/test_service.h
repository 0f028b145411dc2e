/*
 * Assembles store, service, handlers and two HTTP servers inside the test's own process, so
 * requests cross a real socket while the test can still reach the objects behind it. The
 * constructor builds them in order of dependency and starts the servers, one for the game's
 * requests and one as the operations listener. CreateUser and AddScore then act as a client of the
 * first. Unless the real clock is asked for, the service's time stands still until a test advances
 * TestClock.
 */
#pragma once
// The whole service in this process, on a free loopback port, over a fresh
// store of the given backend; its clocks can be moved by the test.
#include <atomic>
#include <memory>
#include <string>

#include "handlers.h"
#include "http_server.h"
#include "metrics.h"
#include "options.h"
#include "scores_service.h"
#include "store.h"
#include "support/backends.h"
#include "support/http_client.h"
#include "support/score_forms.h"

namespace testsupport {

inline constexpr const char* kGameKey = scores::kSkarnelGameKey;
// A day in the store's time unit (100 ns ticks).
inline constexpr int64_t kTicksPerDay = 864000000000;

struct TestClock {
    std::atomic<int64_t> ticks{scores::TicksFromUnixMicros(1798761600LL * 1000000)};  // 2027-01-01
    std::atomic<double> steady{1000};

    // The returned functions hold a pointer to this object, so it must stay in place and outlive
    // whatever uses them.
    scores::ServiceClock Clock() {
        scores::ServiceClock c;
        c.nowTicks = [this] { return ticks.load(); };
        c.steadySeconds = [this] { return steady.load(); };
        return c;
    }
    void AdvanceSeconds(double s) {
        // A second is ten million ticks: 1.5 adds 15,000,000. Both clocks move by the same amount,
        // so wall time and steady time stay in step.
        ticks += static_cast<int64_t>(s * 1e7);
        steady = steady + s;
    }
};

// Limits high enough that only a test about limits meets them.
inline scores::Limits NoLimits() {
    scores::Limits l;
    l.createPerHour = 1e9;
    l.addBurst = 1e9;
    // An interval rather than a count, so here the loose setting is a tiny value.
    l.addEverySeconds = 1e-9;
    l.listBurst = 1e9;
    l.listPerSecond = 1e9;
    return l;
}

class TestService {
  public:
    explicit TestService(Backend backend, scores::Limits limits = NoLimits(),
                         scores::ServerOptions server = QuietServer(), bool realClock = false)
        : url_(FreshStoreUrl(backend, dir_)) {
        scores::StoreOptions so;
        so.connections = 8;
        store_ = scores::OpenStore(url_, so);
        service_ = std::make_unique<scores::ScoresService>(
            *store_, limits, realClock ? scores::ServiceClock::System() : clock_.Clock());
        // The same key that AddScoreFields puts in its form.
        handlers_ = std::make_unique<scores::Handlers>(
            *service_, std::vector<std::string>{kGameKey}, metrics_);
        // Overrides the caller's choice: port 0 lets the system pick a free one, so test programs
        // can run side by side. Start returns the port obtained.
        server.port = 0;
        server_ = std::make_unique<scores::HttpServer>(*handlers_, metrics_, server);
        port_ = server_->Start();
        scores::ServerOptions ops = QuietServer();
        ops.port = 0;
        ops.threads = 1;
        ops.listener = scores::Listener::kOperations;
        operations_ = std::make_unique<scores::HttpServer>(*handlers_, metrics_, ops);
        metricsPort_ = operations_->Start();
    }
    ~TestService() {
        // Both servers were built on the handlers, so they stop before the handlers' work does.
        server_->Stop();
        operations_->Stop();
        handlers_->StopWork();
    }

    // Static because it serves as a default argument of the constructor, before there is an
    // object.
    static scores::ServerOptions QuietServer() {
        scores::ServerOptions o;
        o.address = "127.0.0.1";
        o.threads = 4;
        o.accessLog = false;
        return o;
    }

    uint16_t port() const { return port_; }
    uint16_t metricsPort() const { return metricsPort_; }
    const std::string& url() const { return url_; }
    const std::string& dir() const { return dir_.path(); }
    TestClock& clock() { return clock_; }
    scores::Store& store() { return *store_; }
    scores::ScoresService& service() { return *service_; }
    scores::HttpServer& server() { return *server_; }

    // Registers a player over HTTP; returns the key (empty on failure).
    std::string CreateUser(const std::string& nick, const std::string& language = "en-US") {
        Response r = PostForm(port_, "CreateUser",
                              {{"nick", nick},
                               {"language", language},
                               {"deviceID", "dev"},
                               {"deviceName", "Test"},
                               {"deviceType", "Handheld"},
                               {"deviceOs", "Linux"}});
        std::string key;
        if (r.status != 200 || !ReadStringElement(r.body, &key)) return {};
        return key;
    }

    // Returns the HTTP status alone, 0 when no reply came. The values are strings so that a test
    // can also post malformed numbers.
    int AddScore(const std::string& key, const std::string& v1, const std::string& v2,
                 const std::string& v3, const std::string& difficult = "EASY",
                 const std::string& mode = "WAVES", const std::string& group1 = "") {
        return PostForm(port_, "AddScore", AddScoreFields(key, v1, v2, v3, difficult, mode, group1))
            .status;
    }

  private:
    // The order of declaration matters. The initializer of url_ needs dir_, and destruction runs
    // in reverse: servers, handlers, service and store go before the clock and, last, the folder
    // that holds the SQLite file.
    TempDir dir_;
    std::string url_;
    TestClock clock_;
    std::unique_ptr<scores::Store> store_;
    std::unique_ptr<scores::ScoresService> service_;
    scores::Metrics metrics_;
    std::unique_ptr<scores::Handlers> handlers_;
    std::unique_ptr<scores::HttpServer> server_;
    std::unique_ptr<scores::HttpServer> operations_;
    uint16_t port_ = 0;
    uint16_t metricsPort_ = 0;
};

}  // namespace testsupport

/*
 * Checks the limits at three levels: the token bucket by itself with times passed in, a running
 * service over HTTP, and two services that share one PostgreSQL database. Each test uses up a
 * burst, expects the next request to be refused, and in some cases moves the time on to see a
 * token return. The service tests use a clock that the test moves by hand, so a slow machine does
 * not refill a bucket by accident. The limits are kept apart by key, such as a client address or a
 * user key.
 */
#include "rate_limiter.h"

#include <gtest/gtest.h>

#include "support/test_service.h"

namespace {

using namespace testsupport;

TEST(RateLimiter, BurstThenSteadyRateWithRetryAfter) {
    scores::RateLimiter limiter(10, 0.5);  // ten, then one every 2 s
    for (int i = 0; i < 10; ++i) EXPECT_EQ(limiter.Take("k", 100.0), std::nullopt) << i;
    // The bucket is empty and a token takes 1 / 0.5 = 2 seconds.
    EXPECT_EQ(limiter.Take("k", 100.0), 2);
    // Half a token has come back, and the other half needs one more second. The refusal itself
    // costs nothing, or the take at 102 would fail.
    EXPECT_EQ(limiter.Take("k", 101.0), 1);
    EXPECT_EQ(limiter.Take("k", 102.0), std::nullopt);
    // Half a second after the last token there is 0.25 of a new one. The missing 0.75 takes 1.5
    // seconds, given as 2.
    EXPECT_EQ(limiter.Take("k", 102.5), 2);  // whole seconds, rounded up
    EXPECT_EQ(limiter.Take("other", 102.5), std::nullopt);
}

TEST(RateLimiter, RefilledBucketsAreForgotten) {
    scores::RateLimiter limiter(2, 1);
    // Each client takes one of its two tokens and is full again a second later. A full bucket
    // behaves just like a new one, so forgetting it changes nothing, and at 1000 only "late" is
    // left.
    for (int i = 0; i < 100; ++i) limiter.Take("client" + std::to_string(i), 0);
    EXPECT_EQ(limiter.Tracked(), 100u);
    limiter.Take("late", 1000);
    EXPECT_EQ(limiter.Tracked(), 1u);
}

// Each operation's default limit over HTTP: a 429 with Retry-After, and
// nothing stored for a refused request.
TEST(RateLimits, DefaultsOverHttp) {
    // These are the default limits, so the counts below (20 users, 10 plays, 40 lists) have to
    // follow when a default changes.
    TestService svc(Backend::kSqlite, scores::Limits{});
    std::string key;
    for (int i = 0; i < 20; ++i) {
        key = svc.CreateUser("P" + std::to_string(i));
        ASSERT_FALSE(key.empty()) << i;
    }
    Response refused = PostForm(svc.port(), "CreateUser",
                                {{"nick", "Late"},
                                 {"language", ""},
                                 {"deviceID", ""},
                                 {"deviceName", ""},
                                 {"deviceType", ""},
                                 {"deviceOs", ""}});
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.headers["retry-after"], "180");  // one new user every three minutes
    std::string text;
    EXPECT_TRUE(ReadStringElement(refused.body, &text));

    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(svc.AddScore(key, std::to_string(i), "1", "1"), 200) << i;
    Response r = PostForm(svc.port(), "AddScore", AddScoreFields(key, "99", "1", "1"));
    EXPECT_EQ(r.status, 429);
    EXPECT_EQ(r.headers["retry-after"], "2");
    // A bad request does not count against the key...
    EXPECT_EQ(svc.AddScore(key, "-1", "1", "1"), 400);
    // Two seconds bring back exactly one play: 50 is accepted and 51 is refused. Had the bad
    // request above used up a token, 50 would be refused as well.
    svc.clock().AdvanceSeconds(2);
    EXPECT_EQ(svc.AddScore(key, "50", "1", "1"), 200);
    EXPECT_EQ(svc.AddScore(key, "51", "1", "1"), 429);
    // ...and the refused play was never stored.
    int plays = 0;
    bool sawRefused = false;
    svc.store().ScanPlays({kGameKey, "", "", "", "", "", "", std::nullopt, std::nullopt, {}}, 100,
                          [&](const scores::ScannedPlay& p) {
                              ++plays;
                              sawRefused = sawRefused || p.value1 == 99 || p.value1 == 51;
                              return true;
                          });
    // The ten plays of the first burst and the one after the wait.
    EXPECT_EQ(plays, 11);
    EXPECT_FALSE(sawRefused);

    auto list = [&](const std::map<std::string, std::string>& headers = {}) {
        return Request(svc.port(), "POST", "/Services/Score.asmx/GetScoresList",
                       EncodeForm({{"gameKey", kGameKey},
                                   {"version", "1"},
                                   {"userKey", ""},
                                   {"top", "1"},
                                   {"language", ""},
                                   {"difficult", ""},
                                   {"gameMode", ""},
                                   {"group1", ""},
                                   {"group2", ""},
                                   {"group3", ""},
                                   {"lastDays", "0"},
                                   {"sortVal1", "1"},
                                   {"sortVal2", "2"},
                                   {"sortVal3", "3"}}),
                       "application/x-www-form-urlencoded", headers)
            .status;
    };
    for (int i = 0; i < 40; ++i) ASSERT_EQ(list(), 200) << i;
    EXPECT_EQ(list(), 429);
    // Without --trust-proxy a forwarded-for header changes nothing.
    EXPECT_EQ(list({{"X-Forwarded-For", "203.0.113.9"}}), 429);
    // A tenth of a second is enough for one list token, so lists refill far faster than plays.
    svc.clock().AdvanceSeconds(0.1);
    EXPECT_EQ(list(), 200);
}

TEST(RateLimits, TrustedProxyNamesTheClient) {
    scores::ServerOptions o = TestService::QuietServer();
    o.trustedProxies = {"127.0.0.1"};
    scores::Limits limits = NoLimits();
    // One new user per address, so a second 200 shows that the service took the request for
    // another client's.
    limits.createPerHour = 1;
    TestService svc(Backend::kSqlite, limits, o);
    auto create = [&](const std::string& forwardedFor) {
        return Request(svc.port(), "POST", "/Services/Score.asmx/CreateUser",
                       EncodeForm({{"nick", "A"},
                                   {"language", ""},
                                   {"deviceID", ""},
                                   {"deviceName", ""},
                                   {"deviceType", ""},
                                   {"deviceOs", ""}}),
                       "application/x-www-form-urlencoded", {{"X-Forwarded-For", forwardedFor}})
            .status;
    };
    EXPECT_EQ(create("198.51.100.1, 203.0.113.7"), 200);
    // The client's own first entry is not believed; the proxy's last one is.
    EXPECT_EQ(create("198.51.100.99, 203.0.113.7"), 429);
    EXPECT_EQ(create("203.0.113.8"), 200);
}

// Two processes on one PostgreSQL database share every limit: a client
// going back and forth between them (as a load balancer sends it) gets one
// burst in all, not one from each.
TEST(RateLimits, SharedAcrossProcessesOnPostgres) {
    std::string url = PgCluster::Shared().NewDatabase();
    auto storeA = scores::OpenStore(url, {});
    auto storeB = scores::OpenStore(url, {});
    TestClock clock;
    scores::Limits limits = NoLimits();
    // At 0.0001 a second a list token takes 10,000 seconds to return, and a play token takes an
    // hour, so only the bursts count here.
    limits.listBurst = 5;
    limits.listPerSecond = 0.0001;
    limits.addBurst = 3;
    limits.addEverySeconds = 3600;
    // What a list costs by its time is not the point here, and a loaded
    // machine would make these quick lists look dear.
    limits.listFreeMillis = 1e9;
    scores::ScoresService a(*storeA, limits, clock.Clock());
    scores::ScoresService b(*storeB, limits, clock.Clock());
    scores::ScoresService* both[] = {&a, &b};

    scores::ListRequest list;
    list.gameKey = kGameKey;
    list.clientAddress = "203.0.113.9";
    int lists = 0;
    // The count also picks the service: a, b, a, b, a are served and the sixth request, to b, is
    // refused. With a burst in each, ten would pass. The cap of 20 ends the loop if no limit
    // holds.
    while (lists < 20 && both[lists % 2]->GetScoresList(list).outcome == scores::Outcome::kOk)
        ++lists;
    EXPECT_EQ(lists, 5);
    // The count did not move on the refusal, so this asks the same service again, now to look at
    // the whole answer.
    scores::Result limited = both[lists % 2]->GetScoresList(list);
    EXPECT_EQ(limited.outcome, scores::Outcome::kRateLimited);
    EXPECT_GE(limited.retryAfterSeconds, 1);

    scores::CreateUserRequest u;
    u.nick = "Ann";
    u.clientAddress = "203.0.113.10";
    std::string key = a.CreateUser(u).text;
    scores::AddScoreRequest p;
    p.gameKey = kGameKey;
    p.userKey = key;
    p.difficult = "EASY";
    p.gameMode = "WAVES";
    int plays = 0;
    while (plays < 20 && both[plays % 2]->AddScore(p).outcome == scores::Outcome::kOk) ++plays;
    // Plays are limited by the user's key, and a, b, a use up the three. Separate buckets would
    // let six through.
    EXPECT_EQ(plays, 3);
}

}  // namespace

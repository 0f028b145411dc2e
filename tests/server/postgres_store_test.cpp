/*
 * Runs the PostgreSQL store against real databases of a shared test cluster, partly through a
 * whole service and partly by opening stores directly. Tests that need several processes open
 * several stores on one URL, since each has connections of its own. What was written is checked
 * either through the store's own scans and lists or by plain SQL past the store. Opening a store
 * also creates its schema, so a database has to be opened once before its tables can be read.
 */
#include "postgres_store.h"

#include <gtest/gtest.h>

#include <thread>

#include "scores/WS_Score.h"
#include "support/pg_cluster.h"
#include "support/test_service.h"

namespace {

using namespace testsupport;

TEST(PostgresStore, KeysAreNeverStoredInClear) {
    TestService svc(Backend::kPostgres);
    std::string key = svc.CreateUser("Ann");
    ASSERT_FALSE(key.empty());
    ASSERT_EQ(svc.AddScore(key, "10", "20", "1"), 200);
    // Every row of every table, as text.
    std::vector<std::string> rows;
    // A table added to the schema is searched only once it is named here. Columns need no such
    // care, as row_to_json takes in the whole row.
    for (const char* table : {"users", "plays", "games", "schema_migrations"}) {
        auto part = PgCluster::Shared().Query(
            svc.url(), std::string("SELECT row_to_json(t)::text FROM ") + table + " t");
        rows.insert(rows.end(), part.begin(), part.end());
    }
    std::string all;
    for (const std::string& r : rows) all += r + "\n";
    // The key is looked for in lower case as well, in case it was normalised before being written.
    std::string lower = key;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(all.find(key), std::string::npos) << all;
    EXPECT_EQ(all.find(lower), std::string::npos);
    auto hex = PgCluster::Shared().Query(svc.url(), "SELECT encode(key_hash, 'hex') FROM users");
    ASSERT_EQ(hex.size(), 1u);
    // 64 hex digits are a hash of 32 bytes.
    EXPECT_EQ(hex[0].size(), 64u);
}

TEST(PostgresStore, ProcessesStartingTogetherMigrateOnce) {
    std::string url = PgCluster::Shared().NewDatabase();
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            // An exception that leaves a thread ends the whole program, so failures are counted
            // here and checked after the join.
            try {
                scores::OpenStore(url, {2, ""});
            } catch (const scores::StoreError&) {
                ++failures;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    // There is one row for each migration, so a new migration raises this number. The count comes
    // back as text.
    EXPECT_EQ(PgCluster::Shared().Query(url, "SELECT count(*) FROM schema_migrations")[0], "6");
}

TEST(PostgresStore, ListsReadFromTheReplicaWhenOneIsNamed) {
    std::string primary = PgCluster::Shared().NewDatabase();
    std::string replica = PgCluster::Shared().NewDatabase();
    // The "replica" here is a second database: lists must come from it, so
    // a play written to the primary is not in them.
    scores::OpenStore(replica, {1, ""});
    auto store = scores::OpenStore(primary, {2, replica});
    scores::NewUser u;
    u.keyHash = scores::HashUserKey("K");
    u.nick = "Ann";
    int64_t id = store->CreateUser(u);
    store->AddPlay({id, kGameKey, 1, 1, 2, 3, "EASY", "WAVES", "", "", "", ""});
    int seen = 0;
    store->ScanPlays({kGameKey, "", "", "", "", "", "", std::nullopt, std::nullopt, {}}, 10,
                     [&](const scores::ScannedPlay&) {
                         ++seen;
                         return true;
                     });
    // The play is in the primary, so one seen here would mean that the list was read from there.
    EXPECT_EQ(seen, 0);
    EXPECT_TRUE(store->Ping());
}

TEST(PostgresStore, UnreachableServerIsAStoreError) {
    EXPECT_THROW(
        scores::OpenStore("postgresql://postgres@/none?host=%2Fnonexistent-socket-dir", {}),
        scores::StoreError);
}

// Two processes on one database, each with a long list cache: a play or a
// rename through one shows in the other's lists within a second, not when
// its cache runs out.
TEST(PostgresStore, OtherProcessesDropStaleListsAtOnce) {
    std::string url = PgCluster::Shared().NewDatabase();
    auto storeA = scores::OpenStore(url, {});
    auto storeB = scores::OpenStore(url, {});
    TestClock clock;
    // The cache lasts 3600 seconds by a test clock that is not moved here, so a changed list can
    // only come from a notification.
    scores::ScoresService a(*storeA, NoLimits(), clock.Clock(), 3600);
    scores::ScoresService b(*storeB, NoLimits(), clock.Clock(), 3600);
    scores::CreateUserRequest u;
    u.nick = "Ann";
    std::string key = b.CreateUser(u).text;
    scores::ListRequest list;
    list.gameKey = kGameKey;
    list.top = 10;
    // Reads the list through process A, with a comma after each nick: one play by Ann gives
    // "Ann,". An unreadable answer gets its own text, so it cannot pass for an empty list.
    auto nicks = [&] {
        std::string out;
        std::optional<WS_Content> content = records::ParseContent(a.GetScoresList(list).text);
        if (!content) return std::string("unreadable");
        for (const WS_Score& s : content->scores) out += s.userNick + ",";
        return out;
    };
    // Polls in real time for up to a second and returns the last list seen, so a failure shows
    // what was there instead.
    auto within = [&](const std::string& want) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        std::string got;
        while ((got = nicks()) != want && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return got;
    };
    EXPECT_EQ(nicks(), "");  // now cached in process A
    scores::AddScoreRequest p;
    p.gameKey = kGameKey;
    p.userKey = key;
    p.difficult = "EASY";
    p.gameMode = "WAVES";
    ASSERT_EQ(b.AddScore(p).outcome, scores::Outcome::kOk);
    EXPECT_EQ(within("Ann,"), "Ann,");
    // A rename adds no play, but lists carry the nick, so it must drop cached lists too.
    ASSERT_EQ(b.ChangeUserNick({"Anna", key}).outcome, scores::Outcome::kOk);
    EXPECT_EQ(within("Anna,"), "Anna,");
}

}  // namespace

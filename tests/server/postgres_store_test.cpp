#include "postgres_store.h"

#include <gtest/gtest.h>

#include <thread>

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
    for (const char* table : {"users", "plays", "games", "schema_migrations"}) {
        auto part = PgCluster::Shared().Query(
            svc.url(), std::string("SELECT row_to_json(t)::text FROM ") + table + " t");
        rows.insert(rows.end(), part.begin(), part.end());
    }
    std::string all;
    for (const std::string& r : rows) all += r + "\n";
    std::string lower = key;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(all.find(key), std::string::npos) << all;
    EXPECT_EQ(all.find(lower), std::string::npos);
    auto hex = PgCluster::Shared().Query(svc.url(), "SELECT encode(key_hash, 'hex') FROM users");
    ASSERT_EQ(hex.size(), 1u);
    EXPECT_EQ(hex[0].size(), 64u);
}

TEST(PostgresStore, ProcessesStartingTogetherMigrateOnce) {
    std::string url = PgCluster::Shared().NewDatabase();
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            try {
                scores::OpenStore(url, {2, ""});
            } catch (const scores::StoreError&) {
                ++failures;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(PgCluster::Shared().Query(url, "SELECT count(*) FROM schema_migrations")[0], "2");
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
    store->ScanPlays({kGameKey, "", "", "", "", "", "", std::nullopt, {}}, 10,
                     [&](const scores::ScannedPlay&) {
                         ++seen;
                         return true;
                     });
    EXPECT_EQ(seen, 0);
    EXPECT_TRUE(store->Ping());
}

TEST(PostgresStore, UnreachableServerIsAStoreError) {
    EXPECT_THROW(
        scores::OpenStore("postgresql://postgres@/none?host=%2Fnonexistent-socket-dir", {}),
        scores::StoreError);
}

}  // namespace

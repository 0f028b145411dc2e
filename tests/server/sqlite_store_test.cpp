/*
 * Tests what is particular to the SQLite store: what reaches the disk and with which permissions,
 * how opening fails, and that a blocked write leaves reads free. The tests look past the store at
 * the database file itself, reading its bytes and opening it with a separate sqlite3 connection.
 * That connection checks what was stored in one test and holds the write lock in another.
 */
#include "sqlite_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "support/test_service.h"

namespace {

using namespace testsupport;

// A missing file reads as an empty string, in which no key would be found either; the later search
// for the hash shows that the store's own bytes were read.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Hex(const scores::KeyHash& h) {
    static const char* kHex = "0123456789abcdef";
    std::string out;
    for (uint8_t b : h) {
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 15]);
    }
    return out;
}

TEST(SqliteStore, KeysAreNeverStoredInClearAndFilesArePrivate) {
    std::string key, path;
    {
        TestService svc(Backend::kSqlite);
        key = svc.CreateUser("Ann");
        ASSERT_FALSE(key.empty());
        ASSERT_EQ(svc.AddScore(key, "10", "20", "1"), 200);
        // Cuts the seven characters of "sqlite:" off the URL. The service stays open while the
        // files are read, as SQLite usually removes the -wal and -shm files when the last
        // connection closes.
        path = svc.url().substr(7);
        // Every byte the store has written, the log included.
        std::string bytes = ReadAll(path) + ReadAll(path + "-wal");
        EXPECT_EQ(bytes.find(key), std::string::npos);
        std::string lower = key;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(bytes.find(lower), std::string::npos);
        scores::KeyHash h = scores::HashUserKey(key);
        EXPECT_NE(bytes.find(std::string(reinterpret_cast<const char*>(h.data()), h.size())),
                  std::string::npos);

        for (std::string file : {path, path + "-wal", path + "-shm"}) {
            struct stat st {};
            ASSERT_EQ(stat(file.c_str(), &st), 0) << file;
            EXPECT_EQ(st.st_mode & 0777, 0600u) << file;
        }

        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        sqlite3_stmt* stmt = nullptr;
        ASSERT_EQ(
            sqlite3_prepare_v2(
                db, "SELECT hex(key_hash), (SELECT max(version) FROM schema_migrations) FROM users",
                -1, &stmt, nullptr),
            SQLITE_OK);
        ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
        std::string storedHex = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        // SQLite's hex() writes capitals and Hex small letters.
        for (char& c : storedHex)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(storedHex, Hex(h));
        // The number of the newest migration; adding a migration means raising it here.
        EXPECT_EQ(sqlite3_column_int(stmt, 1), 6);
        sqlite3_finalize(stmt);
        sqlite3_close(db);

        // Reopening an existing store migrates nothing and keeps the user.
        auto again = scores::OpenStore(svc.url(), {});
        EXPECT_TRUE(again->FindUser(h).has_value());
    }
}

TEST(SqliteStore, UnwritablePlaceIsAStoreError) {
    EXPECT_THROW(scores::OpenStore("sqlite:/nonexistent-dir/x/scores.db", {}), scores::StoreError);
    EXPECT_THROW(scores::OpenStore("mysql://x", {}), scores::StoreError);
}

// A play waiting for the write lock holds no reader's connection: lists,
// key lookups and the health check go on while it waits.
TEST(SqliteStore, AWaitingWriteStallsNoRead) {
    TempDir dir;
    std::string path = dir.path() + "/scores.db";
    scores::StoreOptions options;
    options.connections = 1;
    auto store = scores::OpenStore("sqlite:" + path, options);
    scores::NewUser u;
    u.keyHash = scores::HashUserKey("K");
    u.nick = "Ann";
    int64_t user = store->CreateUser(u);
    // Another process holds the write lock for a while.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    // IMMEDIATE takes the write lock at once; a plain BEGIN would take none until the first write,
    // and the writer would not have to wait.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    std::thread writer([&] {
        store->AddPlay({user, kGameKey, 1, 10, 1, 1, "EASY", "WAVES", "", "", "", ""});
    });
    // Gives the writer time to reach the lock before the reads are timed.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    auto began = std::chrono::steady_clock::now();
    EXPECT_TRUE(store->Ping());
    EXPECT_EQ(store->FindUser(u.keyHash), user);
    int rows = 0;
    store->ScanPlays({kGameKey, "", "", "", "", "", "", std::nullopt, std::nullopt, {}}, 10,
                     [&](const scores::ScannedPlay&) {
                         ++rows;
                         return true;
                     });
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(500));
    // The waiting play is not committed yet, so the scan sees none.
    EXPECT_EQ(rows, 0);
    // Must come before the join: the writer can file its play only once the lock is free.
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    writer.join();
}

}  // namespace

// What either store does for each shape of list the service answers: the
// plan reads an index in the list's order (no table scan, no sort of the
// plays), and a filter that matches nothing costs next to nothing however
// many plays there are.
#include "store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "support/backends.h"
#include "support/test_service.h"

namespace {

using namespace testsupport;
using scores::PlayScan;

constexpr int64_t kNow = 639000000000000000;

const std::vector<scores::SortKey> kScore = {{1, true}, {2, false}, {3, true}};
const std::vector<scores::SortKey> kTime = {{2, false}, {3, true}};
const std::vector<scores::SortKey> kNewest = {};

struct Shape {
    std::string name;
    PlayScan scan;
};

PlayScan Scan(std::string mode, std::string difficult, std::vector<scores::SortKey> keys,
              int lastDays = 0) {
    PlayScan s;
    s.gameKey = kGameKey;
    s.gameMode = std::move(mode);
    s.difficult = std::move(difficult);
    s.keys = std::move(keys);
    if (lastDays > 0) {
        s.untilTicks = kNow;
        s.sinceTicks = kNow - lastDays * kTicksPerDay;
    }
    return s;
}

PlayScan Grouped(PlayScan s, std::string g1, std::string g2, std::string g3) {
    s.group1 = std::move(g1);
    s.group2 = std::move(g2);
    s.group3 = std::move(g3);
    return s;
}

PlayScan InLanguage(PlayScan s, std::string language) {
    s.language = std::move(language);
    return s;
}

// Every filter shape the protocol allows, in each of the three orders.
std::vector<Shape> Shapes() {
    std::vector<Shape> shapes;
    const std::pair<const char*, const std::vector<scores::SortKey>*> orders[] = {
        {"score", &kScore}, {"time", &kTime}, {"newest", &kNewest}};
    for (const auto& [order, keys] : orders) {
        auto add = [&](std::string name, PlayScan s) {
            shapes.push_back({std::string(order) + "_" + name, std::move(s)});
        };
        add("mode_and_difficulty", Scan("WAVES", "NORMAL", *keys));
        add("mode_only", Scan("WAVES", "", *keys));
        add("difficulty_only", Scan("", "HARD", *keys));
        add("no_filter", Scan("", "", *keys));
        add("week", Scan("WAVES", "NORMAL", *keys, 7));
        add("week_no_filter", Scan("", "", *keys, 7));
        add("ten_years", Scan("", "EASY", *keys, 3650));
        add("group1", Grouped(Scan("WAVES", "NORMAL", *keys), "league", "", ""));
        add("group2_no_mode", Grouped(Scan("", "NORMAL", *keys), "", "club", ""));
        add("groups_1_and_3_no_filter", Grouped(Scan("", "", *keys), "a", "", "c"));
        add("all_groups_week", Grouped(Scan("PASSING_TIME", "", *keys, 7), "a", "b", "c"));
        add("language", InLanguage(Scan("", "", *keys), "ja"));
        add("language_and_group", InLanguage(Grouped(Scan("WAVES", "", *keys), "x", "", ""), "de"));
    }
    return shapes;
}

class StorePlanTest : public ::testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        url_ = FreshStoreUrl(GetParam(), dir_);
        store_ = scores::OpenStore(url_, Options());
        scores::NewUser u;
        u.keyHash = scores::HashUserKey("K");
        u.nick = "Ann";
        u.language = "en-US";
        user_ = store_->CreateUser(u);
        // The game's row, and a play filed under groups.
        ASSERT_TRUE(store_->AddPlay(
            {user_, kGameKey, kNow, 10, 20, 1, "NORMAL", "WAVES", "league", "club", "", ""}));
    }

    // `count` plays of a thousand players, spread over the modes,
    // difficulties and a year, none under a group; straight into the
    // tables, as a store that has lived a while holds them.
    void Fill(int count) {
        const std::string users =
            "INSERT INTO users (key_hash, nick, language, device_id, device_name, device_type, "
            "device_os, created) SELECT KEY, 'P' || x, 'en', '', '', '', '', 0 ";
        std::string select =
            "SELECT 1, " + std::to_string(user_) + " + 1 + x % 1000, " + std::to_string(kNow) +
            " - (x % 365) * " + std::to_string(kTicksPerDay) +
            ", x % 1000, x % 77, x % 9, CASE x % 3 WHEN 0 THEN 'EASY' WHEN 1 THEN 'NORMAL' ELSE "
            "'HARD' END, CASE x % 4 WHEN 0 THEN 'WAVES' WHEN 1 THEN 'BBIRDS_100' WHEN 2 THEN "
            "'TIME_FOR_BIRDS' ELSE 'PASSING_TIME' END, '', '', '' ";
        const std::string plays =
            "INSERT INTO plays (game_id, user_id, created, value1, value2, value3, difficult, "
            "game_mode, group1, group2, group3) ";
        auto series = [&](int n, bool sqlite) {
            return sqlite ? "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE "
                            "x < " +
                                std::to_string(n) + ") "
                          : std::string();
        };
        if (GetParam() == Backend::kSqlite) {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(url_.substr(7).c_str(), &db), SQLITE_OK);
            std::string u = users;
            u.replace(u.find("KEY"), 3, "randomblob(32)");
            std::string sql = series(1000, true) + u + "FROM c; " + series(count, true) + plays +
                              select + "FROM c";
            EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        } else {
            std::string u = users;
            u.replace(u.find("KEY"), 3, "decode(md5(x::text), 'hex')");
            PgCluster::Shared().Query(url_,
                                      u + "FROM generate_series(1, 1000) x; " + plays + select +
                                          "FROM generate_series(1, " + std::to_string(count) +
                                          ") x; ANALYZE users; ANALYZE plays; ANALYZE play_groups");
        }
    }

    // ScanWork runs a list to its end, past the service's query budget
    // when it reads the whole league (as the measure's yardstick does).
    static scores::StoreOptions Options() {
        scores::StoreOptions o;
        o.readBudget = std::chrono::seconds(60);
        return o;
    }

    static std::string Joined(const std::vector<std::string>& lines) {
        std::string out;
        for (const std::string& l : lines) out += l + "\n";
        return out;
    }

    TempDir dir_;
    std::string url_;
    std::unique_ptr<scores::Store> store_;
    int64_t user_ = 0;
};

// What would make a list's cost grow with the table: a scan of a whole
// table, or a sort of the plays it matched.
void ExpectIndexLed(Backend backend, const std::string& plan) {
    auto lines = [&](auto&& has) {
        std::string bad;
        size_t at = 0;
        while (at < plan.size()) {
            size_t end = plan.find('\n', at);
            std::string line = plan.substr(at, end - at);
            if (has(line)) bad += line + "\n";
            at = end + 1;
        }
        return bad;
    };
    if (backend == Backend::kSqlite) {
        EXPECT_TRUE(plan.find("USING INDEX") != std::string::npos ||
                    plan.find("USING COVERING INDEX") != std::string::npos)
            << plan;
        // "SCAN" alone is a walk of a whole table or index in its own order.
        EXPECT_EQ(lines([](const std::string& l) {
                      return l.find("SCAN ") != std::string::npos ||
                             l.find("TEMP B-TREE") != std::string::npos;
                  }),
                  "")
            << plan;
    } else {
        EXPECT_NE(plan.find("Index Scan using"), std::string::npos) << plan;
        EXPECT_EQ(plan.find("JIT"), std::string::npos) << plan;
        EXPECT_EQ(lines([](const std::string& l) {
                      size_t text = l.find_first_not_of(" ->");
                      std::string node = text == std::string::npos ? "" : l.substr(text);
                      return node.rfind("Seq Scan", 0) == 0 ||
                             (node.rfind("Sort", 0) == 0 && node.rfind("Sort Key", 0) != 0) ||
                             node.rfind("Incremental Sort", 0) == 0 ||
                             node.rfind("Bitmap Heap Scan", 0) == 0;
                  }),
                  "")
            << plan;
    }
}

TEST_P(StorePlanTest, EveryListShapeIsReadOffAnIndexInItsOrder) {
    Fill(20000);
    if (GetParam() == Backend::kPostgres) {
        // Any statement would now be compiled before it runs, which for a
        // list costs far more than reading it: the store must not let it.
        PgCluster::Shared().Query(
            url_,
            "DO $$ BEGIN EXECUTE format('ALTER DATABASE %I SET jit_above_cost = 0', "
            "current_database()); END $$");
        store_ = scores::OpenStore(url_, Options());
    }
    // Without the planner's statistics, as a store that never had them, and
    // with them (SQLite's ANALYZE; PostgreSQL's, which Fill runs as
    // autovacuum would).
    for (bool analyzed : {false, true}) {
        SCOPED_TRACE(analyzed ? "analyzed" : "not analyzed");
        if (analyzed && GetParam() == Backend::kSqlite) {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(url_.substr(7).c_str(), &db), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(db, "ANALYZE", nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
            // Statistics are read when a connection opens.
            store_ = scores::OpenStore(url_, Options());
        }
        for (const Shape& s : Shapes()) {
            SCOPED_TRACE(s.name);
            ExpectIndexLed(GetParam(), Joined(store_->ExplainScan(s.scan)));
        }
    }
}

// A list asking for groups that no play has, or a mode no play is in, on a
// store of many plays: the index has no entry under it, so the database
// reads next to nothing. The same shapes without the filter that empties
// them read the plays, so the measure would show a scan.
TEST_P(StorePlanTest, AFilterMatchingNothingReadsNextToNothing) {
    Fill(100000);
    // SQLite: virtual-machine steps; PostgreSQL: buffer pages. Both grow
    // by about one for every few plays looked at.
    const int64_t small = GetParam() == Backend::kSqlite ? 2000 : 200;
    const int64_t large = GetParam() == Backend::kSqlite ? 100000 : 1000;
    const Shape nothing[] = {
        {"group1_no_filter", Grouped(Scan("", "", kScore), "no such group", "", "")},
        {"group3_time", Grouped(Scan("", "EASY", kTime), "", "", "zz")},
        {"group_newest_week", Grouped(Scan("WAVES", "", kNewest, 7), "a", "b", "")},
        {"known_group_other_mode", Grouped(Scan("PASSING_TIME", "HARD", kScore), "league", "", "")},
        {"known_groups_other_shape", Grouped(Scan("WAVES", "NORMAL", kScore), "league", "", "x")},
    };
    for (const Shape& s : nothing) {
        SCOPED_TRACE(s.name);
        EXPECT_LT(store_->ScanWork(s.scan), small);
    }
    // The one grouped play is found under each choice of its groups.
    for (const auto& [g1, g2] : {std::pair{"league", ""}, {"", "club"}, {"league", "club"}}) {
        int rows = 0;
        store_->ScanPlays(Grouped(Scan("", "", kScore), g1, g2, ""), 10,
                          [&](const scores::ScannedPlay& p) {
                              EXPECT_EQ(p.group1, "league");
                              EXPECT_EQ(p.group2, "club");
                              ++rows;
                              return true;
                          });
        EXPECT_EQ(rows, 1) << g1 << "/" << g2;
    }
    EXPECT_GT(store_->ScanWork(Scan("", "", kScore)), large);
}

// A store from before the group rows: its plays filed under groups are
// found by group once it has been opened by this version.
TEST_P(StorePlanTest, OpeningAnOlderStoreFilesItsPlaysUnderTheirGroups) {
    ASSERT_TRUE(store_->AddPlay(
        {user_, kGameKey, kNow - 1, 30, 20, 1, "EASY", "BBIRDS_100", "", "club", "x", ""}));
    store_.reset();
    const std::string back =
        "DROP TABLE play_groups; DROP INDEX plays_by_league_date; CREATE INDEX plays_by_date ON "
        "plays (game_id, created); DELETE FROM schema_migrations WHERE version = 6;";
    if (GetParam() == Backend::kSqlite) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(url_.substr(7).c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, back.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    } else {
        PgCluster::Shared().Query(url_, back);
    }
    store_ = scores::OpenStore(url_, Options());
    auto values = [&](PlayScan scan) {
        std::string out;
        store_->ScanPlays(scan, 10, [&](const scores::ScannedPlay& p) {
            out += std::to_string(static_cast<int>(p.value1)) + ",";
            return true;
        });
        return out;
    };
    EXPECT_EQ(values(Grouped(Scan("", "", kScore), "", "club", "")), "30,10,");
    EXPECT_EQ(values(Grouped(Scan("", "", kScore), "", "club", "x")), "30,");
    EXPECT_EQ(values(Grouped(Scan("WAVES", "NORMAL", kNewest), "league", "club", "")), "10,");
    EXPECT_EQ(values(Grouped(Scan("", "", kScore), "league", "", "x")), "");
}

TEST_P(StorePlanTest, APlaySentAgainIsFiledUnderItsGroupsOnce) {
    const scores::NewPlay play{user_,  kGameKey, kNow, 5,  5,  5,
                               "HARD", "WAVES",  "g",  "", "", "id-1"};
    EXPECT_TRUE(store_->AddPlay(play));
    EXPECT_FALSE(store_->AddPlay(play));
    int rows = 0;
    store_->ScanPlays(Grouped(Scan("", "", kNewest), "g", "", ""), 10,
                      [&](const scores::ScannedPlay&) { return ++rows, true; });
    EXPECT_EQ(rows, 1);
}

INSTANTIATE_TEST_SUITE_P(Backends, StorePlanTest,
                         ::testing::Values(Backend::kSqlite, Backend::kPostgres), BackendName);

}  // namespace

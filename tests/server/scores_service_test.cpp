// The ranking rules over a small league of plays, against both stores:
// sort keys, windows, each player's best, filters, caps, own rows, renames.
#include "scores_service.h"

#include <gtest/gtest.h>

#include "support/backends.h"
#include "support/fake_store.h"
#include "support/test_service.h"

namespace {

using namespace testsupport;
using scores::ListRequest;

// Runs once per backend, each test on a fresh store holding the same eight plays by five players.
// Expected lists are written as strings of nicks, best first, worked out from these plays.
class RankingTest : public ::testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        store_ = scores::OpenStore(FreshStoreUrl(GetParam(), dir_), {});
        service_ = std::make_unique<scores::ScoresService>(*store_, NoLimits(), clock_.Clock());
        now_ = clock_.ticks.load();
        ann_ = User("Ann", "en-US");
        bob_ = User("Bob", "pl-PL");
        cid_ = User("Cid", "PL");
        dan_ = User("Dan", "de-DE");
        eve_ = User("Eve", "ja-JP");
        // Ann's better score is old and her faster one recent, so the list asked for decides which
        // play stands for her: 1000 in 60 over all time, 800 in 50 within a month.
        Play(ann_, 40, 1000, 60, 5);
        Play(ann_, 2, 800, 50, 4);
        Play(bob_, 10, 1000, 50, 5);
        Play(cid_, 1, 900, 40, 6);
        Play(cid_, 0.5, 900, 40, 6);  // the same play again, later
        Play(dan_, 400, 1200, 100, 7);
        Play(eve_, 3, 5000, 30, 2, "HARD", "BBIRDS_100");
        Play(eve_, 3, 100, 200, 1, "EASY", "WAVES", "league");
        // The last play left the clock three days back. Without this the windows would be measured
        // from then and not from now_.
        clock_.ticks = now_;
    }

    std::string User(const std::string& nick, const std::string& language) {
        scores::CreateUserRequest r;
        r.nick = nick;
        r.language = language;
        r.clientAddress = "127.0.0.1";
        return service_->CreateUser(r).text;
    }

    // Files one play at an age in days by moving the clock, since a play is dated by the service's
    // clock and not by the request. The clock stays there afterwards, so a caller that lists next
    // must set it back.
    void Play(const std::string& key, double daysAgo, double v1, double v2, double v3,
              const std::string& difficult = "EASY", const std::string& mode = "WAVES",
              const std::string& group = "") {
        clock_.ticks = now_ - static_cast<int64_t>(daysAgo * kTicksPerDay);
        scores::AddScoreRequest r;
        r.gameKey = kGameKey;
        r.userKey = key;
        r.value1 = v1;
        r.value2 = v2;
        r.value3 = v3;
        r.difficult = difficult;
        r.gameMode = mode;
        r.group1 = group;
        // A fatal assertion returns from this helper alone, so after a refused play the test is
        // marked failed but its caller runs on.
        ASSERT_EQ(service_->AddScore(r).outcome, scores::Outcome::kOk);
    }

    // Joins the nicks in list order with commas, so one string checks both who is listed and in
    // what order. An empty list gives an empty string.
    static std::string Nicks(const WS_Content& c) {
        std::string out;
        for (const WS_Score& s : c.scores) out += (out.empty() ? "" : ",") + s.userNick;
        return out;
    }

    // Members are destroyed from the last to the first: the service goes before the store it was
    // built on, and the store before the clock and the directory. Keep this order when adding
    // fields.
    TempDir dir_;
    TestClock clock_;
    std::unique_ptr<scores::Store> store_;
    std::unique_ptr<scores::ScoresService> service_;
    int64_t now_ = 0;
    std::string ann_, bob_, cid_, dan_, eve_;
};

// Asks for the EASY WAVES plays with room for 100 rows. lastDays 0 means no window. The three
// numbers are sort keys in order of weight: 1 and 3 put high values first, 2 puts low values
// first, and others, such as 0, -1 or 4, are passed over.
ListRequest List(int lastDays, int64_t s1, int64_t s2, int64_t s3) {
    ListRequest r;
    r.gameKey = kGameKey;
    r.top = 100;
    r.difficult = "EASY";
    r.gameMode = "WAVES";
    r.lastDays = lastDays;
    r.sortVal[0] = s1;
    r.sortVal[1] = s2;
    r.sortVal[2] = s3;
    return r;
}

struct Case {
    std::string name;
    ListRequest request;
    std::string nicks;
};

TEST_P(RankingTest, Table) {
    auto with = [](ListRequest r, auto change) {
        change(r);
        return r;
    };
    // Some rows turn on a tie. By wave alone Ann and Bob both have 5, and Ann's play, 40 days old
    // against 10, comes first; the repeated score key ties them at 1000 in the same way. With time
    // first, Ann stands by her play of 50, not 60, which ties with Bob's, and his wave 5 beats her
    // 4.
    const Case cases[] = {
        {"all_time_score_then_time", List(0, 1, 2, 3), "Dan,Bob,Ann,Cid,Eve"},
        {"month_drops_older_plays_and_uses_the_best_inside", List(30, 1, 2, 3), "Bob,Cid,Ann,Eve"},
        {"week", List(7, 1, 2, 3), "Cid,Ann,Eve"},
        {"one_day", List(1, 1, 2, 3), "Cid"},
        {"time_first_lower_wins_then_wave", List(0, 2, -1, 3), "Cid,Bob,Ann,Dan,Eve"},
        {"wave_only_tie_goes_to_earlier_play", List(0, 3, 0, 0), "Dan,Cid,Ann,Bob,Eve"},
        {"repeated_key_counts_once", List(0, 1, 1, 1), "Dan,Ann,Bob,Cid,Eve"},
        {"no_key_newest_first", List(0, -1, 0, 4), "Cid,Ann,Eve,Bob,Dan"},
        {"top_caps_the_list", with(List(0, 1, 2, 3), [](ListRequest& r) { r.top = 2; }), "Dan,Bob"},
        {"language_without_regard_to_case",
         with(List(0, 1, 2, 3), [](ListRequest& r) { r.language = "PL-pl"; }), "Bob"},
        {"language_takes_in_its_regional_codes",
         with(List(0, 1, 2, 3), [](ListRequest& r) { r.language = "PL"; }), "Bob,Cid"},
        {"language_is_not_a_prefix",
         with(List(0, 1, 2, 3), [](ListRequest& r) { r.language = "p"; }), ""},
        {"group_filter", with(List(0, 1, 2, 3), [](ListRequest& r) { r.group1 = "league"; }),
         "Eve"},
        {"other_mode_and_difficulty",
         with(List(0, 1, 2, 3),
              [](ListRequest& r) {
                  r.difficult = "HARD";
                  r.gameMode = "BBIRDS_100";
              }),
         "Eve"},
        {"empty_filters_are_no_filter",
         with(List(0, 1, 2, 3),
              [](ListRequest& r) {
                  // With both left open Eve is ranked by her 5000 from the other mode, so she
                  // moves from last to first.
                  r.difficult = "";
                  r.gameMode = "";
              }),
         "Eve,Dan,Bob,Ann,Cid"},
        {"other_game_sees_nothing",
         with(List(0, 1, 2, 3),
              [](ListRequest& r) { r.gameKey = "11111111-2222-3333-4444-555555555555"; }),
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Nicks(service_->RankedList(c.request)), c.nicks);
    }
}

// A window's edges, to the tick, in both of the game's orders: a play at its
// start counts, one a tick older does not, and one from a clock a few hours
// ahead of this one's still does (stores may read the window day by day).
TEST_P(RankingTest, WindowEdgesHoldToTheTick) {
    const std::string old = User("Old", "en"), edge = User("Edge", "en"),
                      ahead = User("Ahead", "en"), mid = User("Mid", "en");
    // Like Play, but takes the exact tick, so a play can be set right beside an edge. NORMAL keeps
    // these plays apart from those of SetUp, none of which has that difficulty.
    auto playAt = [&](const std::string& key, int64_t ticks, double v1, double v2) {
        clock_.ticks = ticks;
        scores::AddScoreRequest r;
        r.gameKey = kGameKey;
        r.userKey = key;
        r.value1 = v1;
        r.value2 = v2;
        r.value3 = 1;
        r.difficult = "NORMAL";
        r.gameMode = "WAVES";
        ASSERT_EQ(service_->AddScore(r).outcome, scores::Outcome::kOk);
    };
    const int64_t since = now_ - 7 * kTicksPerDay;
    // Old has the best score and the best time of all, yet lies one tick outside. If the window
    // let this play in, Old would head both orders instead of closing them.
    playAt(old, since - 1, 900, 10);
    playAt(edge, since, 500, 30);
    playAt(mid, now_ - 3 * kTicksPerDay, 300, 40);
    playAt(ahead, now_ + kTicksPerDay / 8, 100, 20);
    // The old player's best inside the window is a lesser play.
    playAt(old, now_ - kTicksPerDay, 50, 50);
    clock_.ticks = now_;
    auto normal = [](ListRequest r) {
        r.difficult = "NORMAL";
        return r;
    };
    const Case cases[] = {
        {"score_first", normal(List(7, 1, 2, 3)), "Edge,Mid,Ahead,Old"},
        {"time_first", normal(List(7, 2, -1, 3)), "Ahead,Edge,Mid,Old"},
        {"all_time", normal(List(0, 1, 2, 3)), "Old,Edge,Mid,Ahead"},
        {"newest_first", normal(List(7, 0, 0, 0)), "Ahead,Old,Mid,Edge"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Nicks(service_->RankedList(c.request)), c.nicks);
    }
    // The edge moves with the clock: a tick later, the edge's play is out.
    clock_.ticks = now_ + 1;
    EXPECT_EQ(Nicks(service_->RankedList(normal(List(7, 1, 2, 3)))), "Mid,Ahead,Old");
}

TEST_P(RankingTest, RowsCarryTheBestPlayAndThePlayersFacts) {
    WS_Content week = service_->RankedList(List(7, 1, 2, 3));
    ASSERT_EQ(Nicks(week), "Cid,Ann,Eve");
    // Cid's two equal plays: the earlier one stands.
    EXPECT_EQ(week.scores[0].createdDate, now_ - kTicksPerDay);
    EXPECT_EQ(week.scores[0].language, "PL");
    // Within the week Ann's row must hold her 800 play whole, with its own 50 and 4, and mix in
    // nothing from the 1000 play of 40 days ago.
    EXPECT_EQ(week.scores[1].value1, 800);
    EXPECT_EQ(week.scores[1].value2, 50);
    EXPECT_EQ(week.scores[1].value3, 4);
    EXPECT_EQ(week.scores[1].difficult, "EASY");
    EXPECT_EQ(week.scores[1].gameMode, "WAVES");
    EXPECT_EQ(week.scores[2].group1, "league");
}

TEST_P(RankingTest, OwnRowIsMarkedByKey) {
    ListRequest r = List(0, 1, 2, 3);
    r.userKey = ann_;
    WS_Content list = service_->RankedList(r);
    ASSERT_EQ(Nicks(list), "Dan,Bob,Ann,Cid,Eve");
    for (const WS_Score& s : list.scores) EXPECT_EQ(s.myScore, s.userNick == "Ann") << s.userNick;

    r.userKey = "00000000-0000-0000-0000-000000000000";
    for (const WS_Score& s : service_->RankedList(r).scores) EXPECT_FALSE(s.myScore);
}

TEST_P(RankingTest, RenamedPlayerShowsTheNewNickOnOldPlays) {
    ASSERT_EQ(service_->ChangeUserNick({"Robert", bob_}).outcome, scores::Outcome::kOk);
    EXPECT_EQ(Nicks(service_->RankedList(List(0, 1, 2, 3))), "Dan,Robert,Ann,Cid,Eve");
    EXPECT_EQ(service_->ChangeUserNick({"X", "00000000-0000-0000-0000-000000000000"}).outcome,
              scores::Outcome::kUnknownKey);
}

TEST_P(RankingTest, OnePlayerWithManyTopPlaysDoesNotHideTheOthers) {
    // More plays of one player at the top than the list is long: the scan
    // must read past them to fill the list with the others.
    for (int i = 0; i < 300; ++i) Play(eve_, 0.1, 10000 + i, 10, 1);
    clock_.ticks = now_;
    ListRequest r = List(0, 1, 2, 3);
    // The cap counts players and not plays: Eve's 300 plays fill one place, and Dan and Bob take
    // the other two.
    r.top = 3;
    EXPECT_EQ(Nicks(service_->RankedList(r)), "Eve,Dan,Bob");
    EXPECT_EQ(service_->RankedList(r).scores[0].value1, 10299);
}

// Lists filtered on any choice of the groups, alone or with the mode and
// difficulty left open, in each of the orders the service answers.
TEST_P(RankingTest, GroupsAndOpenFiltersInEachOrder) {
    struct Filed {
        const char* nick;
        const char* mode;
        const char* difficult;
        const char* g1;
        const char* g2;
        const char* g3;
        double v1, v2, daysAgo;
    };
    // From Ga to Ge the score rises, the time falls and the age grows. Lists by score and by time
    // therefore run from Ge back to Ga, and newest first runs the other way.
    const Filed plays[] = {
        {"Ga", "WAVES", "EASY", "a", "b", "c", 100, 50, 1},
        {"Gb", "WAVES", "NORMAL", "a", "", "", 200, 40, 2},
        {"Gc", "BBIRDS_100", "HARD", "a", "b", "", 300, 30, 3},
        {"Gd", "TIME_FOR_BIRDS", "EASY", "", "b", "c", 400, 20, 4},
        {"Ge", "WAVES", "EASY", "x", "b", "c", 500, 10, 5},
    };
    for (const Filed& f : plays) {
        std::string key = User(f.nick, "en");
        clock_.ticks = now_ - static_cast<int64_t>(f.daysAgo * kTicksPerDay);
        scores::AddScoreRequest r;
        r.gameKey = kGameKey;
        r.userKey = key;
        r.value1 = f.v1;
        r.value2 = f.v2;
        r.value3 = 1;
        r.difficult = f.difficult;
        r.gameMode = f.mode;
        r.group1 = f.g1;
        r.group2 = f.g2;
        r.group3 = f.g3;
        ASSERT_EQ(service_->AddScore(r).outcome, scores::Outcome::kOk);
    }
    clock_.ticks = now_;
    // Opens the mode and difficulty that List sets, so SetUp's plays also turn up in cases that
    // leave the groups empty.
    auto list = [](std::string g1, std::string g2, std::string g3, int64_t s1 = 1, int64_t s2 = 2,
                   int64_t s3 = 3) {
        ListRequest r = List(0, s1, s2, s3);
        r.gameMode = r.difficult = "";
        r.group1 = std::move(g1);
        r.group2 = std::move(g2);
        r.group3 = std::move(g3);
        return r;
    };
    auto with = [](ListRequest r, auto change) {
        change(r);
        return r;
    };
    // The two-day window keeps Gb, whose play lies exactly on its edge, and drops Gc at three
    // days. Newest first, Gb and Ann share the same tick, and Gb, filed later, comes first. By
    // time, Eve and Gc both have 30, and Eve takes third place with 2 against 1 in value3.
    const Case cases[] = {
        {"group1", list("a", "", ""), "Gc,Gb,Ga"},
        {"group2", list("", "b", ""), "Ge,Gd,Gc,Ga"},
        {"group3", list("", "", "c"), "Ge,Gd,Ga"},
        {"groups_1_2", list("a", "b", ""), "Gc,Ga"},
        {"groups_1_3", list("a", "", "c"), "Ga"},
        {"groups_2_3", list("", "b", "c"), "Ge,Gd,Ga"},
        {"all_three", list("a", "b", "c"), "Ga"},
        {"a_value_of_another_group", list("b", "", ""), ""},
        {"group_and_mode", with(list("a", "", ""), [](ListRequest& r) { r.gameMode = "WAVES"; }),
         "Gb,Ga"},
        {"group_and_difficulty",
         with(list("a", "", ""), [](ListRequest& r) { r.difficult = "EASY"; }), "Ga"},
        {"group_time_first", list("", "b", "", 2, -1, 3), "Ge,Gd,Gc,Ga"},
        {"group_newest_first", list("", "b", "", 0, 0, 0), "Ga,Gc,Gd,Ge"},
        {"group_in_a_window", with(list("a", "", ""), [](ListRequest& r) { r.lastDays = 2; }),
         "Gb,Ga"},
        {"group_and_language", with(list("", "b", ""), [](ListRequest& r) { r.language = "EN"; }),
         "Ge,Gd,Gc,Ga"},
        {"difficulty_only", with(list("", "", ""), [](ListRequest& r) { r.difficult = "HARD"; }),
         "Eve,Gc"},
        {"mode_only", with(list("", "", ""), [](ListRequest& r) { r.gameMode = "TIME_FOR_BIRDS"; }),
         "Gd"},
        {"no_filter_newest_first",
         with(list("", "", "", 0, 0, 0), [](ListRequest& r) { r.top = 4; }), "Cid,Ga,Gb,Ann"},
        {"no_filter_time_first",
         with(list("", "", "", 2, -1, 3), [](ListRequest& r) { r.top = 3; }), "Ge,Gd,Eve"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Nicks(service_->RankedList(c.request)), c.nicks);
    }
    // A row found through the groups carries the play itself.
    WS_Content before = service_->RankedList(list("a", "b", "c"));
    ASSERT_EQ(before.scores.size(), 1u);
    EXPECT_EQ(before.scores[0].group2, "b");
    EXPECT_EQ(before.scores[0].gameMode, "WAVES");
}

// The same expected lists hold for SQLite and PostgreSQL, so a difference between the stores in
// ordering or in breaking ties shows here.
INSTANTIATE_TEST_SUITE_P(Backends, RankingTest,
                         ::testing::Values(Backend::kSqlite, Backend::kPostgres), BackendName);

// Checks the reading of the three raw numbers without a store: 1 to 3 become keys in the order
// given, and repeats and other numbers are skipped without ending the list. So {2, -1, 3} gives 2
// ascending, then 3 descending.
TEST(SortKeys, NumbersToKeys) {
    struct Row {
        const char* name;
        int64_t v[3];
        std::vector<std::pair<int, bool>> keys;
    } rows[] = {
        {"game_default", {1, 2, 3}, {{1, true}, {2, false}, {3, true}}},
        {"hundred_birds", {2, -1, 3}, {{2, false}, {3, true}}},
        {"none", {0, 4, -3}, {}},
        {"repeats", {3, 3, 1}, {{3, true}, {1, true}}},
        {"huge", {INT64_MAX, INT64_MIN, 2}, {{2, false}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::pair<int, bool>> got;
        for (const scores::SortKey& k : scores::SortKeysFrom(row.v))
            got.emplace_back(k.value, k.descending);
        EXPECT_EQ(got, row.keys);
    }
}

}  // namespace

namespace {

using namespace testsupport;

// A list served again from memory is never staler than this process's own
// writes, and no older than the cache time for writes of other processes.
TEST(ListCache, WritesMakeItStaleAndTimeEndsIt) {
    TempDir dir;
    TestClock clock;
    auto store = scores::OpenStore(FreshStoreUrl(Backend::kSqlite, dir), {});
    // The last argument is the cache time in seconds. The test does not advance the clock until
    // the end, so before that only a write can make a list stale.
    scores::ScoresService service(*store, NoLimits(), clock.Clock(), 1.0);
    auto user = [&](const std::string& nick) {
        scores::CreateUserRequest r;
        r.nick = nick;
        return service.CreateUser(r).text;
    };
    auto add = [&](const std::string& key, double v1) {
        scores::AddScoreRequest r;
        r.gameKey = kGameKey;
        r.userKey = key;
        r.value1 = v1;
        r.difficult = "EASY";
        r.gameMode = "WAVES";
        return service.AddScore(r).outcome;
    };
    auto list = [&](const std::string& key) {
        scores::ListRequest r;
        r.gameKey = kGameKey;
        r.userKey = key;
        return records::ParseContent(service.GetScoresList(r).text).value();
    };
    std::string ann = user("Ann"), bob = user("Bob");
    ASSERT_EQ(add(ann, 10), scores::Outcome::kOk);
    // This read puts the one-row list in memory; Bob's play must then push it out, or the next
    // read would still show one row.
    EXPECT_EQ(list("").scores.size(), 1u);
    ASSERT_EQ(add(bob, 20), scores::Outcome::kOk);
    WS_Content two = list(ann);
    ASSERT_EQ(two.scores.size(), 2u);
    EXPECT_EQ(two.scores[0].userNick, "Bob");
    EXPECT_FALSE(two.scores[0].myScore);
    EXPECT_TRUE(two.scores[1].myScore);
    // The same list for someone else, from the cache, marks no row of Ann's.
    for (const WS_Score& s : list(bob).scores) EXPECT_EQ(s.myScore, s.userNick == "Bob");
    for (const WS_Score& s : list("").scores) EXPECT_FALSE(s.myScore);

    // A rename adds no play but does change the rows, so it has to make the kept list stale too.
    ASSERT_EQ(service.ChangeUserNick({"Robert", bob}).outcome, scores::Outcome::kOk);
    EXPECT_EQ(list("").scores[0].userNick, "Robert");

    // Another process's play: seen once the cache time has passed.
    store->AddPlay({*store->FindUser(scores::HashUserKey(ann)), kGameKey, clock.ticks, 30, 0, 0,
                    "EASY", "WAVES", "", "", "", ""});
    // The play went straight to the store, so the service was not told of it. Ann's 30 would beat
    // Bob's 20, yet the kept list is still served with Robert on top.
    EXPECT_EQ(list("").scores[0].userNick, "Robert");
    clock.AdvanceSeconds(1.5);
    EXPECT_EQ(list("").scores[0].userNick, "Ann");
}

// A list the store took long over costs its client more of the list limit
// than a quick one: a sweep of expensive filters runs dry long before the
// burst of cheap requests would.
TEST(ListCost, DearListsUseUpTheLimitSooner) {
    struct Row {
        const char* name;
        std::chrono::milliseconds scan;
        int servedAtMost;
    } rows[] = {
        {"quick_lists_get_the_whole_burst", std::chrono::milliseconds(0), 10},
        {"a_60ms_list_costs_about_six", std::chrono::milliseconds(60), 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeStore store;
        store.scanDelay = row.scan;
        TestClock clock;
        scores::Limits limits = NoLimits();
        limits.listBurst = 10;
        // One request comes back in a thousand seconds, so in effect the burst of 10 is all a
        // client has.
        limits.listPerSecond = 0.001;
        // A cache time of 0 makes each request reach the store; served from memory, repeats would
        // skip the slow scan and cost little.
        scores::ScoresService service(store, limits, clock.Clock(), 0);
        ListRequest r = ListRequest{};
        r.gameKey = kGameKey;
        r.clientAddress = "198.51.100.7";
        // If a slow list costs about six of the ten, the first leaves four, which still lets a
        // second in, and the third is refused. The cap of 20 ends the loop if the limit does not.
        int served = 0;
        while (served < 20 && service.GetScoresList(r).outcome == scores::Outcome::kOk) ++served;
        EXPECT_LE(served, row.servedAtMost);
        // Quick lists must get exactly 10. A slow one may cost more on a busy machine, so there
        // one served list is enough.
        EXPECT_GE(served, row.servedAtMost == 10 ? 10 : 1);
        // Another client is not charged for it.
        r.clientAddress = "198.51.100.8";
        EXPECT_EQ(service.GetScoresList(r).outcome, scores::Outcome::kOk);
    }
}

}  // namespace

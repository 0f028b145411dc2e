/*
 * Covers the local score book and the lists shown from it or from the service. A finished play
 * goes through AddScore, which uploads it and appends it to a JSON file; LoadScoreData later fills
 * rows from that file or from a request, depending on the list type. Damage is treated differently
 * on the two paths: showing a list leaves the file as it is, while adding a play moves the old
 * bytes aside and starts a new book with the plays that still read. The last test runs several
 * processes on one real folder to show that their appends do not overwrite each other.
 */
#include "scores/ScoresManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "model/GamePrefs.h"
#include "platform/desktop/desktop.h"
#include "support/copies.h"
#include "support/harness.h"
#include "support/temp_dir.h"

namespace {

const std::string kBook = "/data/Scores.json";
using Json = nlohmann::ordered_json;

class ScoreBookTest : public testing_support::EngineTest {
  protected:
    ScoreBookTest() {
        engine::Object* o = engine().CreateObject("ScoresManager");
        book = o->AddComponent<ScoresManager>();
        // The service client is linked before the step below, so both components start with it in
        // place and a play added by a test has a way to be uploaded.
        book->ws = engine().CreateObject("WebServices")->AddComponent<WebServices>();
        Step();
    }
    // Throws when the book is missing or is not valid JSON, which fails the test that called it.
    Json Read() { return Json::parse(h.files->files.at(kBook)); }
    ScoresManager* book = nullptr;
};

TEST_F(ScoreBookTest, FirstGameOverCreatesTheBookWithOneFullRecord) {
    EXPECT_EQ(book->filePath, kBook);
    // The clock is fixed so that the stored date can be compared tick for tick.
    h.clock->now = engine::DateTime::FromParts(2026, 1, 2, 3, 4, 5);
    h.device->language = "Polish";
    GamePrefs::SetNickName("Kasia");
    book->AddScore(1250, 75.5, 3, GameMode::WAVES, DifficultMode::HARD);

    ASSERT_TRUE(h.files->Exists(kBook));
    auto doc = Read();
    ASSERT_EQ(doc.size(), 1u);
    ASSERT_EQ(doc["scores"].size(), 1u);
    const auto& r = doc["scores"][0];
    // The JSON type keeps members in the order they were written, so this compares both the names
    // and their order in the file.
    std::vector<std::string> keys;
    for (auto it = r.begin(); it != r.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"createdDate", "language", "value1", "value2",
                                              "value3", "difficult", "gameMode", "group1", "group2",
                                              "group3", "userNick", "myScore"}));
    EXPECT_EQ(r["createdDate"].get<int64_t>(),
              engine::DateTime::FromParts(2026, 1, 2, 3, 4, 5).ticks());
    EXPECT_EQ(r["language"], "Polish");
    EXPECT_EQ(r["value1"], 1250.0);
    EXPECT_EQ(r["value2"], 75.5);
    EXPECT_EQ(r["value3"], 3.0);
    EXPECT_EQ(r["difficult"], "HARD");
    EXPECT_EQ(r["gameMode"], "WAVES");
    EXPECT_EQ(r["group1"], "");
    EXPECT_EQ(r["group2"], "");
    EXPECT_EQ(r["group3"], "");
    EXPECT_EQ(r["userNick"], "Kasia");
    EXPECT_EQ(r["myScore"], false);
    EXPECT_EQ(log.CountErrors(), 0) << log.All();
}

TEST_F(ScoreBookTest, PlaysAreAppendedInOrder) {
    book->AddScore(100, 10, 1, GameMode::WAVES, DifficultMode::EASY);
    book->AddScore(200, 20, 0, GameMode::BBIRDS_100, DifficultMode::NORMAL);
    book->AddScore(300, 30, 0, GameMode::PASSING_TIME, DifficultMode::NORMAL);
    // One read after three calls: each append must have kept the plays before it.
    auto scores = Read()["scores"];
    ASSERT_EQ(scores.size(), 3u);
    EXPECT_EQ(scores[0]["value1"], 100.0);
    EXPECT_EQ(scores[1]["gameMode"], "BBIRDS_100");
    EXPECT_EQ(scores[2]["gameMode"], "PASSING_TIME");
}

TEST_F(ScoreBookTest, OlderRecordsAndMembersSurviveTheRewriteAsTheyWere) {
    // These records do not look like ones the game writes: value1 is text, the date is text and
    // there is an unknown member. They must come through unchanged, so an append cannot read them
    // into a record and write that out again.
    const Json old = Json::parse(
        R"({"scores":[{"value1":"1234","createdDate":"2024-05-01 10:00","gameMode":"WAVES","extra":{"a":[1,2]},)"
        R"("myScore":true},{"value1":42}],"bookVersion":3})");
    h.files->files[kBook] = old.dump();
    book->AddScore(7, 1, 1, GameMode::WAVES, DifficultMode::EASY);
    const Json now = Read();
    ASSERT_EQ(now["scores"].size(), 3u);
    EXPECT_EQ(now["scores"][0], old["scores"][0]);
    EXPECT_EQ(now["scores"][1], old["scores"][1]);
    EXPECT_EQ(now["bookVersion"], 3);
    EXPECT_EQ(now["scores"][2]["value1"], 7.0);
    EXPECT_EQ(log.CountErrors(), 0) << log.All();
}

TEST_F(ScoreBookTest, AppendingKeepsEveryOldByteOfTheBook) {
    // Odd spacing, a number written 1.50 and an escaped letter are all valid, yet parsing and
    // writing them again would change each one. That makes a rewrite visible where comparing
    // parsed values would not.
    const std::string old =
        "{ \"scores\" : [\n  {\"value1\": 1.50, \"userNick\": \"\\u0041nn\"} ]\n}\n";
    h.files->files[kBook] = old;
    book->AddScore(7, 1, 1, GameMode::WAVES, DifficultMode::EASY);
    const std::string& now = h.files->files[kBook];
    // The last closing bracket ends the list and is where the new record belongs. Everything
    // before it must stand at the start of the new file, and the four bytes from it onward at the
    // end.
    const size_t close = old.rfind(']');
    EXPECT_EQ(now.substr(0, close), old.substr(0, close));
    EXPECT_EQ(now.substr(now.size() - (old.size() - close)), old.substr(close));
    const Json doc = Read();
    ASSERT_EQ(doc["scores"].size(), 2u);
    EXPECT_EQ(doc["scores"][0]["userNick"], "Ann");
    EXPECT_EQ(doc["scores"][1]["value1"], 7.0);
}

TEST_F(ScoreBookTest, ANicknameThatIsNotUtf8IsWrittenWithTheBadBytesReplaced) {
    // The literal is split because the letter e would otherwise be read as another hex digit of
    // the escape before it. Each bad byte becomes one replacement character, so two are expected.
    GamePrefs::SetNickName(
        "Zo\xff\xfe"
        "e");
    book->AddScore(5, 1, 1, GameMode::WAVES, DifficultMode::EASY);
    EXPECT_EQ(Read()["scores"][0]["userNick"],
              "Zo\xEF\xBF\xBD\xEF\xBF\xBD"
              "e");
    // A second play shows that the book written with the replaced bytes can be read and extended.
    book->AddScore(6, 1, 1, GameMode::WAVES, DifficultMode::EASY);
    EXPECT_EQ(Read()["scores"].size(), 2u);
}

TEST_F(ScoreBookTest, AnEmptyDocumentStartsANewList) {
    // A document without a list is valid and not damage, so no error is logged and nothing is kept
    // aside.
    h.files->files[kBook] = "{}";
    book->AddScore(5, 1, 1, GameMode::WAVES, DifficultMode::EASY);
    EXPECT_EQ(Read()["scores"].size(), 1u);
    EXPECT_EQ(log.CountErrors(), 0);
}

TEST_F(ScoreBookTest, AFailedWriteIsOneErrorLine) {
    h.files->failWrites = "No space left on device";
    book->AddScore(5, 1, 1, GameMode::WAVES, DifficultMode::EASY);
    EXPECT_FALSE(h.files->Exists(kBook));
    // The outbox, on the same full disk, has its own line.
    EXPECT_EQ(log.CountContaining("Scores.json"), 1) << log.All();
    EXPECT_TRUE(log.Contains("No space left on device"));
}

TEST_F(ScoreBookTest, ThePlayIsUploadedBeforeTheBookIsTouchedEvenWhenItIsDamaged) {
    // With a key in place the play can be sent at once. The broken book below must not hold that
    // request back.
    GamePrefs::SetUserKey("00000000-0000-4000-8000-0000000000a1");
    h.files->files[kBook] = "{\"scores\":[";
    book->AddScore(5, 1, 1, GameMode::WAVES, DifficultMode::EASY);
    ASSERT_EQ(h.http->sent.size(), 1u);
    EXPECT_NE(h.http->sent[0].url.find("/AddScore"), std::string::npos);
}

const struct DamagedBook {
    const char* name;
    // A std::string and not a char pointer, because one row contains zero bytes; its length is
    // given explicitly so that all four bytes count.
    std::string text;
} kDamagedBooks[] = {
    {"truncated", "{\"scores\":[{\"value1\":1"},
    {"not_json", "not json at all"},
    {"an_array", "[1,2,3]"},
    {"scores_not_a_list", "{\"scores\":\"lost\"}"},
    {"a_record_not_an_object", "{\"scores\":[17]}"},
    {"empty_as_a_full_disk_leaves_it", ""},
    {"binary", std::string("\0\0\0\xff", 4)},
};

TEST_F(ScoreBookTest, ADamagedBookIsKeptAsideByteForByteAndANewOneStartsWithThePlay) {
    for (const DamagedBook& row : kDamagedBooks) {
        SCOPED_TRACE(row.name);
        h.files->files.clear();
        log.Clear();
        h.files->files[kBook] = row.text;
        book->AddScore(500, 60, 2, GameMode::WAVES, DifficultMode::NORMAL);
        // Compared as raw text, so even a file that is empty or not text at all must be kept
        // exactly.
        EXPECT_EQ(h.files->files[kBook + ".damaged-1"], row.text);
        const Json doc = Read();
        ASSERT_EQ(doc["scores"].size(), 1u);
        EXPECT_EQ(doc["scores"][0]["value1"], 500.0);
        // Damage is reported once per book: the one line that names the copy is also the only
        // error.
        EXPECT_EQ(log.CountErrors(), 1) << log.All();
        EXPECT_TRUE(log.Contains("kept as /data/Scores.json.damaged-1")) << log.All();

        // The next play goes into the new book; the damaged copy is left alone.
        book->AddScore(600, 60, 2, GameMode::WAVES, DifficultMode::NORMAL);
        // Two plays and no second copy: the new book is valid, so this play is simply appended to
        // it.
        EXPECT_EQ(Read()["scores"].size(), 2u);
        EXPECT_EQ(h.files->files.size(), 3u) << "the book, its damaged copy and the outbox";
        EXPECT_TRUE(h.files->Exists("/data/Outbox.json"));
    }
}

// ---- local list ------------------------------------------------------------------

class LocalListTest : public ScoreBookTest {
  protected:
    // Gives the book what it needs to show a list: a content area, a row template with its labels,
    // and one label for each state of the list. Each state label is kept in the fixture as well,
    // so that tests can ask which one is showing.
    LocalListTest() {
        engine::Object* view = engine().CreateObject("Content");
        content = view->AddComponent<engine::RectTransform>();
        engine::Object* t = engine().CreateTemplate("Row");
        t->AddComponent<engine::RectTransform>();
        row = t->AddComponent<ScoreRow>();
        auto label = [&](const char* n) {
            engine::Object* o = engine().CreateObject(n, t);
            return o->AddComponent<engine::Label>();
        };
        row->noLab = label("no");
        row->scoreLab = label("score");
        row->timeLab = label("time");
        row->waveLab = label("wave");
        row->nickLab = label("nick");
        book->content = content;
        book->scoreRowTemplate = row;
        book->loadingLab = loading =
            engine().CreateObject("Loading")->AddComponent<engine::Label>();
        book->offlineLab = offline =
            engine().CreateObject("Offline")->AddComponent<engine::Label>();
        book->emptyLab = empty = engine().CreateObject("Empty")->AddComponent<engine::Label>();
        book->unreadableLab = unreadable =
            engine().CreateObject("Unreadable")->AddComponent<engine::Label>();
        book->damagedLab = damaged =
            engine().CreateObject("Damaged")->AddComponent<engine::Label>();
    }
    // Adds a record to the stored content and writes the whole book again, so calls build up one
    // file. Records stand in the order of the calls, which lets a test store them unsorted.
    void Add(double score, double time, double wave, const char* mode = "WAVES",
             const char* diff = "NORMAL") {
        WS_Score s;
        s.value1 = score;
        s.value2 = time;
        s.value3 = wave;
        s.gameMode = mode;
        s.difficult = diff;
        // The nick is made from the score, for example n500.
        s.userNick = "n" + std::to_string(int(score));
        stored.scores.push_back(s);
        h.files->files[kBook] = records::Dump(stored);
    }
    // One text per visible row, top to bottom, as score and time: 800@1:15:50.
    std::vector<std::string> Shown() {
        std::vector<std::string> out;
        for (auto& r : book->scoreItems) out.push_back(r->scoreLab->text + "@" + r->timeLab->text);
        return out;
    }
    static bool Active(engine::Label* l) { return l->gameObject().activeSelf(); }

    WS_Content stored;
    engine::RectTransform* content = nullptr;
    ScoreRow* row = nullptr;
    engine::Label* loading = nullptr;
    engine::Label* offline = nullptr;
    engine::Label* empty = nullptr;
    engine::Label* unreadable = nullptr;
    engine::Label* damaged = nullptr;
};

// The plays of 900 and 950 would lead the list but belong to another mode and another difficulty.
// Among the three of 800, the shorter time comes first: 75.5 seconds before 90.
TEST_F(LocalListTest, KeepsTheFilterAndSortsByScoreThenTimeThenWave) {
    Add(500, 90, 1);
    Add(800, 90, 2);
    Add(800, 75.5, 2);
    Add(900, 10, 1, "BBIRDS_100");
    Add(950, 10, 1, "WAVES", "HARD");
    Add(800, 75.5, 4);
    book->listType = ScoreListType::MY;
    book->gameMode = GameMode::WAVES;
    book->difficult = DifficultMode::NORMAL;
    book->LoadScoreData();
    EXPECT_EQ(Shown(), (std::vector<std::string>{"800@1:15:50", "800@1:15:50", "800@1:30:00",
                                                 "500@1:30:00"}));
    // The first two rows have the same score and time, so the wave decides: 4 comes before 2
    // although it was stored later.
    EXPECT_EQ(book->scoreItems[0]->waveLab->text, "4");
    EXPECT_EQ(book->scoreItems[1]->waveLab->text, "2");
    EXPECT_FALSE(Active(loading));
    EXPECT_TRUE(h.http->sent.empty()) << "the local list needs no service";
}

TEST_F(LocalListTest, AFilterOfNoneShowsNoRows) {
    Add(500, 90, 1);
    book->listType = ScoreListType::MY;
    // NONE does not mean every mode: the stored WAVES play must not appear.
    book->gameMode = GameMode::NONE;
    book->difficult = DifficultMode::NORMAL;
    book->LoadScoreData();
    EXPECT_TRUE(book->scoreItems.empty());
}

TEST_F(LocalListTest, AMissingBookIsCreatedEmpty) {
    book->listType = ScoreListType::MY;
    book->LoadScoreData();
    // Looking at the list writes a book with an empty list in it, ready for the first play to be
    // appended.
    EXPECT_EQ(Read(), Json::parse(R"({"scores":[]})"));
    EXPECT_TRUE(book->scoreItems.empty());
}

// Books that hold readable plays beside damage, with the scores they still
// show: one bad record, or a second list, must not hide the others.
const struct PartlyDamagedBook {
    const char* name;
    // The damage sits beside the readable plays in several ways: the text ends early, a member
    // appears twice, or one record is bad. The number 1e400 is beyond the largest double, about
    // 1.8e308, so that record drops out while the one after it is kept.
    std::string text;
    std::vector<std::string> readable;  // value1 of the WAVES/NORMAL plays that still read
} kPartlyDamaged[] = {
    {"cut short",
     R"({"scores":[{"value1":5,"gameMode":"WAVES","difficult":"NORMAL"},{"value1":)",
     {"5"}},
    {"two lists",
     R"({"scores":[{"value1":1,"gameMode":"WAVES","difficult":"NORMAL"}],)"
     R"("scores":[{"value1":2,"gameMode":"WAVES","difficult":"NORMAL"}]})",
     {"2", "1"}},
    {"a number out of range",
     R"({"scores":[{"value1":1e400,"gameMode":"WAVES","difficult":"NORMAL"},)"
     R"({"value1":3,"gameMode":"WAVES","difficult":"NORMAL"}]})",
     {"3"}},
    {"a record of invalid UTF-8",
     "{\"scores\":[{\"value1\":4,\"gameMode\":\"WAVES\",\"difficult\":\"NORMAL\"},"
     "{\"value1\":6,\"userNick\":\"\xff\xfe\",\"gameMode\":\"WAVES\",\"difficult\":\"NORMAL\"}]}",
     {"4"}},
    {"another member twice",
     R"({"scores":[{"value1":8,"gameMode":"WAVES","difficult":"NORMAL"}],"extra":[1],"extra":[2]})",
     {"8"}},
    {"nothing readable", "{\"scores\":[", {}},
};

TEST_F(LocalListTest, ADamagedBookShowsThePlaysThatStillReadSaysSoAndStaysAsItIs) {
    for (const PartlyDamagedBook& row : kPartlyDamaged) {
        SCOPED_TRACE(row.name);
        log.Clear();
        h.files->files[kBook] = row.text;
        book->listType = ScoreListType::MY;
        book->gameMode = GameMode::WAVES;
        book->difficult = DifficultMode::NORMAL;
        book->LoadScoreData();
        std::vector<std::string> scores;
        for (auto& r : book->scoreItems) scores.push_back(r->scoreLab->text);
        // The list shows the highest score first, so the book with two lists gives 2 before 1
        // although 1 stands first in the file.
        EXPECT_EQ(scores, row.readable);
        // The damage notice shows even when no play could be read. The notice for an empty list
        // stays off, since it would claim that there are no plays.
        EXPECT_TRUE(Active(damaged));
        EXPECT_FALSE(Active(loading)) << "never LOADING for good";
        EXPECT_FALSE(Active(empty));
        // Showing the list must not touch the file; its bytes are moved aside when the next play
        // is added.
        EXPECT_EQ(h.files->files[kBook], row.text);
        EXPECT_EQ(log.CountErrors(), 1) << log.All();
    }
}

TEST_F(ScoreBookTest, APlayOnADamagedBookCarriesThePlaysThatStillReadIntoTheNewOne) {
    for (const PartlyDamagedBook& row : kPartlyDamaged) {
        SCOPED_TRACE(row.name);
        h.files->files.clear();
        log.Clear();
        h.files->files[kBook] = row.text;
        book->AddScore(700, 60, 2, GameMode::WAVES, DifficultMode::NORMAL);
        // The copy holds the whole text, so the records that were not carried over can still be
        // found there.
        EXPECT_EQ(h.files->files[kBook + ".damaged-1"], row.text) << "the old bytes, all of them";
        const Json doc = Read();
        std::vector<std::string> scores;
        for (const Json& r : doc["scores"])
            scores.push_back(std::to_string(int(r["value1"].get<double>())));
        std::vector<std::string> want = row.readable;
        // In the book's order, not the list's.
        std::sort(want.begin(), want.end());
        if (std::string(row.name) == "two lists") want = {"1", "2"};
        // The new play stands last, behind those carried over.
        want.push_back("700");
        EXPECT_EQ(scores, want);
        EXPECT_EQ(log.CountErrors(), 1) << log.All();
    }
}

TEST_F(LocalListTest, AHundredRowsSit50UnitsApartBelowTheTop) {
    WS_Content c;
    // Records without values are enough here, because the test is about places and row numbers.
    for (int i = 0; i < 100; ++i) c.scores.push_back({});
    book->gameMode = GameMode::WAVES;
    // Starts away from the top, so that the 0 expected below shows a reset and not a value that
    // was there all along.
    content->gameObject().setLocalPosition({0, -300, 0});
    book->UpdateList(c);
    ASSERT_EQ(book->scoreItems.size(), 100u);
    // 100 rows of 50 units give 5000. A row is placed by its middle, so the first sits at -25 and
    // the last at -25 - 99 * 50 = -4975.
    EXPECT_EQ(content->sizeDelta.y, 5000);
    EXPECT_EQ(content->gameObject().localPosition().y, 0)
        << "a new list starts scrolled to its top";
    EXPECT_FLOAT_EQ(book->scoreItems.front()->gameObject().localPosition().y, -25);
    EXPECT_FLOAT_EQ(book->scoreItems.back()->gameObject().localPosition().y, -4975);
    EXPECT_EQ(book->scoreItems.back()->noLab->text, "100");
    // Compares addresses to check that the rows were made under the content area and not beside
    // it.
    EXPECT_EQ(&book->scoreItems[0]
                   ->gameObject()
                   .parent()
                   ->GetComponent<engine::RectTransform>()
                   ->gameObject(),
              &content->gameObject());

    // The next load clears the rows of the last one.
    h.files->files[kBook] = "{}";
    book->listType = ScoreListType::MY;
    // The references are copied before the load, since the load replaces scoreItems and the old
    // rows could not be asked afterwards.
    std::vector<engine::Ref<ScoreRow>> old = book->scoreItems;
    book->LoadScoreData();
    // A step passes before the check, so that the removal of the old rows can take effect.
    Step();
    for (auto& r : old) EXPECT_TRUE(r.gone());
}

// An empty list says so rather than showing a blank box, global or local.
TEST_F(LocalListTest, AnEmptyListSaysThereAreNoPlaysYet) {
    book->gameMode = GameMode::WAVES;
    // The list type keeps its default here, which asks the service, so the loading label stays
    // until an answer comes.
    book->LoadScoreData();
    EXPECT_TRUE(Active(loading));
    EXPECT_FALSE(Active(offline));
    EXPECT_FALSE(Active(empty));
    WS_Content none;
    // Gives the answer by hand: a success with no plays, which is not the same as a failure and
    // must not show the offline label.
    book->SetScores(ResultStatuses::SUCCESS, &none);
    EXPECT_EQ(content->sizeDelta.y, 0);
    EXPECT_TRUE(book->scoreItems.empty());
    EXPECT_FALSE(Active(loading));
    EXPECT_FALSE(Active(offline));
    EXPECT_TRUE(Active(empty));

    // The book now has a play, but of another mode, so the filtered list is still empty.
    Add(500, 90, 1, "BBIRDS_100");
    book->listType = ScoreListType::MY;
    book->difficult = DifficultMode::NORMAL;
    book->LoadScoreData();
    EXPECT_TRUE(Active(empty)) << "no play of this mode";
    Add(600, 90, 1);
    book->LoadScoreData();
    EXPECT_FALSE(Active(empty));
    // Two plays are stored by now, and the filter lets one of them through.
    EXPECT_EQ(book->scoreItems.size(), 1u);
}

// No answer reads as offline; an answer that could not be read says so.
TEST_F(LocalListTest, AFailedListTellsOfflineFromAnAnswerThatCouldNotBeRead) {
    const struct {
        const char* name;
        engine::HttpResult reply;
        // True where no reply came at all, shown by status 0. An error status is still an answer,
        // so 502 counts as unreadable and not as offline.
        bool offline;
    } rows[] = {
        {"no answer", {false, 0, "", "Could not connect to server"}, true},
        {"an error status", {false, 502, "Bad Gateway", "HTTP 502"}, false},
        {"garbage", {true, 200, "<html>hello</html>", ""}, false},
        {"a list that is not one", {true, 200, "<string>[1,2]</string>", ""}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        book->gameMode = GameMode::WAVES;
        book->listType = ScoreListType::WEEK;
        // The rows share the same labels, so each load also has to switch off the one left on by
        // the row before.
        book->LoadScoreData();
        h.http->Reply(row.reply);
        Step(2);
        EXPECT_FALSE(Active(loading));
        EXPECT_EQ(Active(offline), row.offline);
        // One of the two labels is on and the other off in each row; both or neither would be
        // wrong.
        EXPECT_EQ(Active(unreadable), !row.offline);
        EXPECT_FALSE(Active(empty));
        EXPECT_TRUE(book->scoreItems.empty());
    }
}

TEST_F(LocalListTest, GlobalListsAskForTheirPeriodAndSortOrder) {
    const struct {
        const char* name;
        ScoreListType list;
        GameMode mode;
        // The period in days as the request carries it; the all-time list sends 0.
        const char* lastDays;
        // The three sort fields in their order. BBIRDS_100 is ranked by time, so it puts 2 first
        // and sends 1 with a minus sign behind it; the other modes send 1, 2, 3.
        std::vector<std::string> sort;
    } rows[] = {
        {"week", ScoreListType::WEEK, GameMode::WAVES, "7", {"1", "2", "3"}},
        {"month", ScoreListType::MONTH, GameMode::PASSING_TIME, "30", {"1", "2", "3"}},
        {"all_time_hundred_birds", ScoreListType::ALL, GameMode::BBIRDS_100, "0", {"2", "-1", "3"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        h.http->sent.clear();
        book->listType = row.list;
        book->gameMode = row.mode;
        book->difficult = DifficultMode::HARD;
        book->LoadScoreData();
        // Requests are left unanswered between rows, and a new load still has to send its own.
        ASSERT_EQ(h.http->sent.size(), 1u);
        const auto& r = h.http->sent[0];
        EXPECT_EQ(r.Field("top"), "100");
        EXPECT_EQ(r.Field("lastDays"), row.lastDays);
        EXPECT_EQ(r.Field("gameMode"), NameOf(row.mode));
        EXPECT_EQ(r.Field("difficult"), "HARD");
        EXPECT_EQ((std::vector<std::string>{r.Field("sortVal1"), r.Field("sortVal2"),
                                            r.Field("sortVal3")}),
                  row.sort);
    }
}

TEST_F(ScoreBookTest, TheWeeksBestAsksForOnePlayOfTheStoredModeAndDifficulty) {
    // The last two values do not name a playable mode, and the request must still carry a usable
    // one.
    for (GameMode stored : {GameMode::WAVES, GameMode::BBIRDS_100, GameMode::TIME_FOR_BIRDS,
                            GameMode::NONE, static_cast<GameMode>(9)}) {
        // A mode outside the four is played (and uploaded) as WAVES.
        const GameMode mode = PlayableMode(stored);
        SCOPED_TRACE(static_cast<int>(stored));
        h.http->sent.clear();
        // Mode and difficulty come from the stored preferences here, not from the fields of the
        // book that the lists use.
        GamePrefs::SetGameMode(stored);
        GamePrefs::SetDiffcult(DifficultMode::NORMAL);
        // The callback does nothing, because the request is what this test looks at and no answer
        // is given.
        book->LoadBestScore([](ResultStatuses, const WS_Content*) {});
        ASSERT_EQ(h.http->sent.size(), 1u);
        const auto& r = h.http->sent[0];
        EXPECT_EQ(r.Field("top"), "1");
        EXPECT_EQ(r.Field("lastDays"), "7");
        EXPECT_EQ(r.Field("gameMode"), NameOf(mode));
        EXPECT_EQ(r.Field("difficult"), "NORMAL");
        // The sort order follows the mode that is sent, not the stored one, so a stored mode that
        // is replaced gets the order of its replacement.
        EXPECT_EQ(r.Field("sortVal1"), mode == GameMode::BBIRDS_100 ? "2" : "1");
        EXPECT_EQ(r.Field("sortVal2"), mode == GameMode::BBIRDS_100 ? "-1" : "2");
        EXPECT_EQ(r.Field("sortVal3"), "3");
    }
}

// ---- several copies of the game on one data folder ------------------------------

// Each child process is a game finishing plays as fast as it can.
void AppendPlays(const std::string& dir, int child, int plays) {
    engine::Platform p = headless::MakePlatform();
    // Real files replace the faked ones before the platform is moved into the engine, since the
    // copies can meet only on a real disk.
    p.files = std::make_unique<desktop::DiskFiles>(dir);
    engine::Engine e(std::move(p));
    auto* book = e.CreateObject("ScoresManager")->AddComponent<ScoresManager>();
    // Lets the book start before the first play is added.
    e.Step(1.f / 60);
    for (int i = 0; i < plays; ++i)
        book->AddScore(child * 1000 + i, 1, 1, GameMode::WAVES, DifficultMode::EASY);
}

TEST(ScoreBookProcesses, CopiesAppendingAtOnceLoseNoPlay) {
    testing_support::TempDir dir;
    // A big book widens the window between reading and writing.
    WS_Content seed;
    for (int i = 0; i < 1500; ++i)
        seed.scores.push_back({0, "English", 1, 2, 3, "EASY", "WAVES", "", "", "", "old", false});
    {
        desktop::DiskFiles files(dir.path());
        ASSERT_TRUE(files.WriteText(dir.File("Scores.json"), records::Dump(seed)));
    }
    constexpr int kCopies = 4, kPlays = 15;
    ASSERT_NO_FATAL_FAILURE(testing_support::RunCopiesAtOnce(
        kCopies, [&](int c) { AppendPlays(dir.path(), c + 1, kPlays); }));
    desktop::DiskFiles files(dir.path());
    auto content = records::ParseContent(*files.ReadText(dir.File("Scores.json")));
    ASSERT_TRUE(content);
    // A set drops repeats, so its size tells how many different plays arrived. With the total
    // below, 1500 + 60 = 1560, it shows that none was lost and none written twice.
    std::set<int> played;
    for (const WS_Score& s : content->scores)
        if (s.value1 >= 1000) played.insert(int(s.value1));
    EXPECT_EQ(content->scores.size(), seed.scores.size() + kCopies * kPlays);
    EXPECT_EQ(played.size(), size_t(kCopies * kPlays));
    // A temporary file still in the folder would mean that a write was not carried through to its
    // end.
    for (const auto& n : dir.Names()) EXPECT_EQ(n.find(".tmp"), std::string::npos) << n;
}

}  // namespace

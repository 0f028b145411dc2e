/*
 * Plays scores through AddScore and checks the JSON book it leaves in the harness's file table, by
 * reading the stored text itself. The fixture creates one component and steps the engine once; a
 * test may then plant its own text under kBook, call AddScore and parse the result with Read. The
 * cases run from no book at all, through appending and filling in older records, to texts that
 * must stay as they are.
 */
#include "scores/ScoresManager.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "scores/GamePrefs.h"
#include "support/harness.h"

namespace {

const std::string kBook = "/data/Scores.json";

class ScoreBookTest : public testing_support::EngineTest {
protected:
    ScoreBookTest() {
        book = engine().CreateObject("ScoresManager")->AddComponent<ScoresManager>();
        Step();
    }
    // Throws when the book was never written, because of at. The ordered type keeps the keys as
    // they stand in the file, which the key order check below depends on.
    nlohmann::ordered_json Read() { return nlohmann::ordered_json::parse(h.files->files.at(kBook)); }
    ScoresManager* book = nullptr;
};

TEST_F(ScoreBookTest, FirstGameOverCreatesTheBookWithOneFullRecord) {
    EXPECT_EQ(book->filePath, kBook);
    // The clock is set by hand so that createdDate can be compared to the exact tick.
    h.clock->now = engine::DateTime::FromParts(2026, 1, 2, 3, 4, 5);
    h.device->language = "Polish";
    GamePrefs::SetNickName("Kasia");
    book->AddScore(1250, 75.5, 3, GameMode::WAVES, DifficultMode::HARD);

    ASSERT_TRUE(h.files->Exists(kBook));
    auto doc = Read();
    ASSERT_EQ(doc.size(), 1u);
    ASSERT_EQ(doc["scores"].size(), 1u);
    const auto& r = doc["scores"][0];
    std::vector<std::string> keys;
    for (auto it = r.begin(); it != r.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"createdDate", "language", "value1", "value2", "value3", "difficult",
                                              "gameMode", "group1", "group2", "group3", "userNick", "myScore"}));
    EXPECT_EQ(r["createdDate"].get<int64_t>(), engine::DateTime::FromParts(2026, 1, 2, 3, 4, 5).ticks());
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
}

TEST_F(ScoreBookTest, PlaysAreAppendedInOrder) {
    book->AddScore(100, 10, 1, GameMode::WAVES, DifficultMode::EASY);
    book->AddScore(200, 20, 0, GameMode::BBIRDS_100, DifficultMode::NORMAL);
    book->AddScore(300, 30, 0, GameMode::PASSING_TIME, DifficultMode::NORMAL);
    auto scores = Read()["scores"];
    ASSERT_EQ(scores.size(), 3u);
    EXPECT_EQ(scores[0]["value1"], 100.0);
    EXPECT_EQ(scores[1]["gameMode"], "BBIRDS_100");
    EXPECT_EQ(scores[2]["gameMode"], "PASSING_TIME");
}

TEST_F(ScoreBookTest, OlderRecordsKeepTheirValuesAndGainMissingFields) {
    // The planted record lacks userNick and carries an unknown key. Adding a play rewrites it too:
    // the missing field appears as an empty string and "extra" is dropped.
    h.files->files[kBook] =
        R"({"scores":[{"value1":42,"gameMode":"WAVES","difficult":"EASY","extra":"x","myScore":true}]})";
    book->AddScore(7, 1, 1, GameMode::WAVES, DifficultMode::EASY);
    auto scores = Read()["scores"];
    ASSERT_EQ(scores.size(), 2u);
    EXPECT_EQ(scores[0]["value1"], 42.0);
    EXPECT_EQ(scores[0]["myScore"], true);
    EXPECT_EQ(scores[0]["userNick"], "");
    EXPECT_FALSE(scores[0].contains("extra"));
}

class DamagedBookTest : public ScoreBookTest, public ::testing::WithParamInterface<const char*> {};

// The stored text must be the same after the call and exactly one error logged, so the new play is
// given up rather than the old book overwritten.
TEST_P(DamagedBookTest, IsLeftUntouchedAndTheErrorLogged) {
    h.files->files[kBook] = GetParam();
    book->AddScore(500, 60, 2, GameMode::WAVES, DifficultMode::NORMAL);
    EXPECT_EQ(h.files->files[kBook], GetParam());
    EXPECT_EQ(log.CountErrors(), 1);
}

INSTANTIATE_TEST_SUITE_P(Books, DamagedBookTest,
                         ::testing::Values("{\"scores\":[{\"value1\":1", "not json at all", "[1,2,3]",
                                           "{\"scores\":\"lost\"}", "{\"scores\":[17]}", ""));

TEST_F(ScoreBookTest, AnEmptyDocumentStartsANewList) {
    // Unlike the empty text among the damaged books, an empty object is valid JSON that merely
    // lacks "scores", so the play is stored without an error.
    h.files->files[kBook] = "{}";
    book->AddScore(5, 1, 1, GameMode::WAVES, DifficultMode::EASY);
    EXPECT_EQ(Read()["scores"].size(), 1u);
    EXPECT_EQ(log.CountErrors(), 0);
}

}  // namespace

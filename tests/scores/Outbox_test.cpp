/*
 * Follows plays from the moment they are made until the service takes or refuses them, with the
 * files and the service both faked. A play enters through WebServices::AddScore or PlayOutbox::Add
 * and is kept in a JSON file until an answer settles it. The tests answer the recorded request
 * themselves, then step the engine so that the answer is handled. What was sent is judged by
 * counting requests, and what still waits by reading the outbox, so a play sent twice or lost
 * shows up in one of the two.
 */
#include "scores/Outbox.h"

#include <gtest/gtest.h>

#include "engine/guid.h"
#include "model/GamePrefs.h"
#include "scores/WebServices.h"
#include "support/harness.h"

namespace {

using outbox::Play;
using outbox::PlayOutbox;

const std::string kBox = "/data/Outbox.json";
const std::string kBoxAside = "/data/Outbox.json.damaged-1";
constexpr const char* kKey = "0A0B0C0D-0000-4000-8000-000000000001";

class OutboxTest : public testing_support::EngineTest {
  protected:
    // Plays are held back while there is no user key, so one is set before each test; the test
    // about a missing key empties it again.
    OutboxTest() { GamePrefs::SetUserKey(kKey); }

    // A scene start with a client, as every scene that talks to the service has.
    WebServices* SceneStart() {
        // The step lets the new component start, and that start sends a play left waiting by an
        // earlier scene.
        auto* ws = engine().CreateObject("WebServices")->AddComponent<WebServices>();
        Step();
        return ws;
    }
    std::vector<Play> Waiting() { return PlayOutbox::Of(engine()).Waiting(); }
    size_t AddScoresSent() const {
        size_t n = 0;
        // Adds 1 for each matching url, so key requests and score lists do not count. The total
        // runs from the last time sent was cleared, which is why the expected numbers grow within
        // a test.
        for (const auto& r : h.http->sent) n += r.url.ends_with("/AddScore");
        return n;
    }
    static Play MadePlay(int n) {
        Play p;
        p.playId = engine::NewGuid();
        p.playedAt = 1000 + n;
        p.value1 = n;
        p.difficult = "EASY";
        p.gameMode = "WAVES";
        return p;
    }
};

// Offline, rate-limited or failing: the play is fine, the moment is not. It
// waits, and goes up once (and is removed) when the service next answers.
TEST_F(OutboxTest, APlayTheServiceCouldNotTakeWaitsAndGoesUpOnceAtTheNextSceneStart) {
    const struct {
        const char* name;
        engine::HttpResult reply;
    } rows[] = {
        {"offline", {false, 0, "", "Could not connect to server"}},
        {"too many requests", {false, 429, "", "HTTP 429"}},
        {"service failing", {false, 503, "", "HTTP 503"}},
        {"a key the service does not know", {false, 403, "", "HTTP 403"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // All rows share one engine, so stored plays and old requests are removed first; a play
        // left over from the row before would upset the counts.
        h.files->files.clear();
        h.http->sent.clear();
        WebServices* ws = SceneStart();
        ws->AddScore(700, 50, 2, "NORMAL", "WAVES", "", "", "");
        ASSERT_EQ(AddScoresSent(), 1u);
        // AddScore is given no id, so the one it chose is read from the request. The stored play
        // and the second request must both carry it, which shows that the retry is the same play
        // and not a new one.
        const std::string id = h.http->sent.back().Field("playId");
        h.http->Reply(row.reply);
        Step(2);
        ASSERT_EQ(Waiting().size(), 1u);
        EXPECT_EQ(Waiting()[0].playId, id);
        EXPECT_EQ(Waiting()[0].value1, 700);

        SceneStart();
        ASSERT_EQ(AddScoresSent(), 2u);
        EXPECT_EQ(h.http->sent.back().Field("playId"), id) << "the same play, by its id";
        h.http->ReplyOk("<string/>");
        Step(2);
        EXPECT_TRUE(Waiting().empty());
        SceneStart();
        EXPECT_EQ(AddScoresSent(), 2u) << "sent once";
    }
}

// A player who stays in one scene still gets the play up once the service
// is back: the outbox tries by itself, less often while it stays away.
TEST_F(OutboxTest, AWaitingPlayIsTriedAgainByItselfLessOftenWhileTheServiceStaysAway) {
    // Four steps of a quarter second make one second, and the cast drops what is left below a
    // quarter: 1.5 seconds become 6 steps.
    auto seconds = [&](float s) { Step(int(s * 4), 0.25f); };
    const struct {
        const char* name;
        engine::HttpResult reply;
        // Seconds until the outbox tries again by itself; 0 means that no further try is planned.
        float retry;
    } rows[] = {
        {"offline", {false, 0, "", "Could not connect to server"}, outbox::kFirstRetrySeconds},
        {"too many requests", {false, 429, "", "HTTP 429"}, outbox::kFirstRetrySeconds},
        {"service failing", {false, 503, "", "HTTP 503"}, outbox::kFirstRetrySeconds},
        {"a key the service does not know: no use asking again", {false, 403, "", "HTTP 403"}, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        h.files->files.clear();
        h.http->sent.clear();
        engine().LoadSceneNow("");
        PlayOutbox& box = PlayOutbox::Of(engine());
        ASSERT_TRUE(box.Add(MadePlay(1)));
        box.Flush();
        ASSERT_EQ(AddScoresSent(), 1u);
        h.http->Reply(row.reply);
        Step(2);
        EXPECT_NEAR(box.retryIn(), row.retry, 0.1f);
        // Stops one second short of the planned try. Where none is planned, 400 seconds must pass
        // without a request.
        seconds(row.retry > 0 ? row.retry - 1 : 400);
        EXPECT_EQ(AddScoresSent(), 1u) << "not before its time";
        if (row.retry == 0) continue;
        // Together with the wait above this ends half a second past the planned time, so exactly
        // one more request is due.
        seconds(1.5f);
        ASSERT_EQ(AddScoresSent(), 2u);
        EXPECT_EQ(h.http->sent.back().Field("playId"), Waiting()[0].playId);
        // Away again: twice the wait, up to its longest.
        float wait = row.retry;
        // n is the number of requests sent when a round begins: the round with n = 2 ends with
        // three, and the one with n = 5 ends with six. The expected wait doubles in each of the
        // four rounds until it meets the cap.
        for (int n = 2; n < 6; ++n) {
            h.http->Reply(row.reply);
            Step(2);
            wait = std::min(wait * 2, outbox::kLastRetrySeconds);
            EXPECT_NEAR(box.retryIn(), wait, 0.1f);
            seconds(wait + 1);
            ASSERT_EQ(AddScoresSent(), size_t(n) + 1);
        }
        // Makes sure the rounds did reach the cap; otherwise the limit itself would go untested.
        EXPECT_EQ(wait, outbox::kLastRetrySeconds);
        // Back: the play goes up, and no more tries come.
        h.http->ReplyOk("<string/>");
        Step(2);
        EXPECT_TRUE(Waiting().empty());
        EXPECT_EQ(box.retryIn(), 0);
        // Twice the longest wait is more than any planned try could need, so a forgotten timer
        // would show as a seventh request.
        seconds(2 * outbox::kLastRetrySeconds);
        EXPECT_EQ(AddScoresSent(), 6u);
    }
}

TEST_F(OutboxTest, ARefusedPlayIsDroppedWithOneLineAndTheNextGoesOn) {
    WebServices* ws = SceneStart();
    ws->AddScore(1, 1, 1, "EASY", "WAVES", "", "", "");
    ws->AddScore(2, 1, 1, "EASY", "WAVES", "", "", "");
    // Plays go up one at a time: the second is held until the first has its answer.
    ASSERT_EQ(AddScoresSent(), 1u);
    h.http->Reply({false, 400, "<string>bad field: value1</string>", "HTTP 400"});
    Step(2);
    EXPECT_EQ(log.CountContaining("refused play"), 1) << log.All();
    EXPECT_TRUE(log.Contains("bad field: value1"));
    ASSERT_EQ(AddScoresSent(), 2u);
    // The two plays differ in value1, so a 2 here shows that the refused play was given up and not
    // simply sent again.
    EXPECT_EQ(h.http->sent.back().Field("value1"), "2");
    h.http->ReplyOk("<string/>");
    Step(2);
    EXPECT_TRUE(Waiting().empty());
}

TEST_F(OutboxTest, WithoutAKeyPlaysWaitAndGoUpOnceThePlayerIsRegistered) {
    GamePrefs::SetUserKey("");
    GamePrefs::SetNickName("Ola");
    // Every request fails, the one for a key included, so the play has to stay in the outbox
    // without being sent.
    h.http->autoReply = [](const headless::Http::Request&) {
        return engine::HttpResult{false, 0, "", "Could not connect to server"};
    };
    WebServices* ws = SceneStart();
    ws->AddScore(5, 1, 1, "EASY", "WAVES", "", "", "");
    Step(2);
    EXPECT_EQ(AddScoresSent(), 0u);
    EXPECT_EQ(Waiting().size(), 1u);

    const std::string keyReply = "<string>0A0B0C0D-0000-4000-8000-000000000001</string>";
    h.http->autoReply = [keyReply](const headless::Http::Request& r) {
        // Answers the request for a key with one and each other request with an empty element.
        // Once the key is stored, the waiting play goes up with no further AddScore call from the
        // test.
        if (r.url.ends_with("/CreateUser")) return engine::HttpResult{true, 200, keyReply, ""};
        return engine::HttpResult{true, 200, "<string/>", ""};
    };
    SceneStart();
    Step(3);
    EXPECT_EQ(GamePrefs::GetUserKey(), kKey);
    EXPECT_EQ(AddScoresSent(), 1u);
    EXPECT_TRUE(Waiting().empty());
}

// A play that cannot be taken off a full disk must not be sent in a loop.
TEST_F(OutboxTest, APlayThatCannotBeRemovedIsNotSentAgainAndAgain) {
    h.http->autoReply = [](const headless::Http::Request&) {
        return engine::HttpResult{true, 200, "<string/>", ""};
    };
    PlayOutbox& box = PlayOutbox::Of(engine());
    box.Add(MadePlay(1));
    box.Flush();
    ASSERT_EQ(AddScoresSent(), 1u);
    // Writes start to fail after the play is stored and sent but before its answer is handled, so
    // the removal is the write that fails.
    h.files->failWrites = "No space left on device";
    Step(10);
    EXPECT_EQ(AddScoresSent(), 1u);
    EXPECT_EQ(Waiting().size(), 1u) << "still there for a later start";
}

TEST_F(OutboxTest, HoldsAtMostItsBoundAndTellsOfTheOldestDropped) {
    std::vector<Play> full;
    // The box is filled through its file, which makes the following Add the first one past the
    // bound. The size must stay the same while full[0] goes and full[1] moves to the front.
    for (int i = 0; i < int(outbox::kMaxPlays); ++i) full.push_back(MadePlay(i));
    h.files->files[kBox] = outbox::Dump(full);
    const Play newest = MadePlay(9999);
    ASSERT_TRUE(PlayOutbox::Of(engine()).Add(newest));
    const std::vector<Play> now = Waiting();
    ASSERT_EQ(now.size(), outbox::kMaxPlays);
    EXPECT_EQ(now.front(), full[1]);
    EXPECT_EQ(now.back(), newest);
    EXPECT_EQ(log.CountContaining("the oldest 1 stay in the local book only"), 1) << log.All();
}

TEST_F(OutboxTest, ADamagedFileIsKeptAsideAndEntriesThatAreNotPlaysAreLeftOut) {
    const struct {
        const char* name;
        std::string text;
        // Plays waiting after one more is added, with that one counted: 1 means that nothing in
        // the old text was taken for a play.
        size_t kept;
        // Whether the file is copied aside. Text that cannot be read as an outbox is kept; a
        // readable list with a bad entry just loses that entry.
        bool aside;
    } rows[] = {
        {"not json", "{\"plays\":[{\"playId\"", 1, true},
        {"plays not a list", "{\"plays\":7}", 1, true},
        {"an entry with a made-up id",
         "{\"plays\":[{\"playId\":\"x\",\"playedAt\":1,\"value1\":1,\"value2\":1,\"value3\":1}]}",
         1, false},
        {"an entry that is no object", "{\"plays\":[3]}", 1, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        h.files->files.clear();
        log.Clear();
        h.files->files[kBox] = row.text;
        // Adding a play is what makes the outbox read the prepared text and write a new file.
        ASSERT_TRUE(PlayOutbox::Of(engine()).Add(MadePlay(1)));
        EXPECT_EQ(Waiting().size(), row.kept);
        EXPECT_EQ(h.files->Exists(kBoxAside), row.aside);
        if (row.aside) {
            EXPECT_EQ(h.files->files[kBoxAside], row.text);
        }
        EXPECT_EQ(log.CountErrors(), 1) << log.All();
    }
}

TEST(OutboxText, PlaysReadBackAsWrittenInTheirOrder) {
    Play a;
    a.playId = engine::NewGuid();
    a.playedAt = 638'400'000'000'000'000;
    a.value1 = 1250;
    // 75.53f widened to double is about 75.52999878, so the text needs enough digits to give back
    // the exact value and not a rounded 75.53.
    a.value2 = double(75.53f);
    a.value3 = 3;
    a.difficult = "HARD";
    a.gameMode = "WAVES";
    a.group1 = "g";
    Play b = a;
    // b differs from a in its id alone, so the comparison below would notice the two plays
    // changing places.
    b.playId = engine::NewGuid();
    std::string why;
    auto back = outbox::Parse(outbox::Dump({a, b}), why);
    ASSERT_TRUE(back) << why;
    EXPECT_EQ(*back, (std::vector<Play>{a, b}));
    EXPECT_NE(a.playId, b.playId);
    EXPECT_TRUE(engine::IsGuid(a.playId, true));
    // Character 14 opens the third group of a GUID and holds its version; 4 is the random kind.
    EXPECT_EQ(a.playId[14], '4');
}

}  // namespace

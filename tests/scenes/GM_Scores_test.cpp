// The scores screen on the real scene: its steppers and labels, the requests
// they make, "My plays" with its local order, the notices and the keys.
#include "scenes/GM_Scores.h"

#include <gtest/gtest.h>

#include <tuple>

#include "content/sounds.h"
#include "model/GamePrefs.h"
#include "scores/ScoreRow.h"
#include "scores/ScoresManager.h"
#include "scores/WS_Score.h"
#include "support/menu_fixture.h"

namespace {

// Drives the scores screen with taps and keys, then checks its labels, the HTTP requests it
// recorded and the rows it built. Tests call OpenScores first because it fills gm and sm, which
// the other helpers read. Preferences, the local book and the automatic HTTP reply are put in
// place before that call, so the scene opens with them. The log of sent requests grows through a
// test, so checks look at its size or at its newest entry.
class ScoresScreenTest : public testing_support::MenuTest {
  protected:
    // Returns void because gtest's fatal assertions only compile in functions that return nothing.
    void OpenScores() {
        Open("Scores");
        gm = engine().FindComponent<GM_Scores>("_GM");
        sm = engine().FindComponent<ScoresManager>("_GM");
        ASSERT_NE(gm, nullptr);
        ASSERT_NE(sm, nullptr);
    }
    // The pointers refer to the entries of h.http->sent itself, so tests ask again after a tap
    // instead of keeping an older result.
    std::vector<const headless::Http::Request*> ListRequests() {
        std::vector<const headless::Http::Request*> out;
        for (const auto& r : h.http->sent)
            if (r.url.find("GetScoresList") != std::string::npos) out.push_back(&r);
        return out;
    }
    static std::string Field(const headless::Http::Request& r, const std::string& name) {
        for (const auto& [k, v] : r.fields)
            if (k == name) return v;
        return "<none>";
    }
    std::vector<std::string> Labels() {
        return {gm->difficultLab->text, gm->gameModeLab->text, gm->listLab->text};
    }
    // Keeps the order of scoreItems, which is what the ranking tests compare. Empty slots and rows
    // without a nick label are skipped.
    std::vector<std::string> RowNicks() {
        std::vector<std::string> out;
        for (auto& r : sm->scoreItems)
            if (r && r->nickLab) out.push_back(r->nickLab->text);
        return out;
    }
    // Replaces the whole book in the fake file system; a second call would drop the scores of the
    // first.
    void WriteBook(const std::vector<WS_Score>& scores) {
        WS_Content c;
        c.scores = scores;
        h.files->files["/data/Scores.json"] = records::Dump(c);
    }
    // value1 carries the points and value2 the time; the ranking tests rely on which is which.
    static WS_Score Play(const char* nick, double score, double time, const char* mode,
                         const char* diff) {
        WS_Score s;
        s.userNick = nick;
        s.value1 = score;
        s.value2 = time;
        s.gameMode = mode;
        s.difficult = diff;
        s.myScore = true;
        return s;
    }
    GM_Scores* gm = nullptr;
    ScoresManager* sm = nullptr;
};

TEST_F(ScoresScreenTest, OpensOnTheNormalWavesWeekWhateverTheMenuStored) {
    // Both stored choices differ from what the screen should open with, so a screen that took them
    // over would fail here.
    GamePrefs::SetDiffcult(DifficultMode::HARD);
    GamePrefs::SetGameMode(GameMode::PASSING_TIME);
    OpenScores();
    EXPECT_EQ(Labels(), (std::vector<std::string>{"Normal", "Waves", "Last 7 days"}));
    auto reqs = ListRequests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(Field(*reqs[0], "difficult"), "NORMAL");
    EXPECT_EQ(Field(*reqs[0], "gameMode"), "WAVES");
    EXPECT_EQ(Field(*reqs[0], "lastDays"), "7");
}

TEST_F(ScoresScreenTest, TheLabelsSpeakTheStoredLanguage) {
    GamePrefs::SetLanguage("PL");
    OpenScores();
    EXPECT_EQ(Labels(), (std::vector<std::string>{"Normalny", "Fale", "Ostatnie 7 dni"}));
    // One step on from Waves is the 100 birds mode, so this also checks that a label changed by a
    // tap is translated.
    Tap("GameModeButton");
    EXPECT_EQ(gm->gameModeLab->text, "100 ptaków");
}

TEST_F(ScoresScreenTest, TheGameModeStepsThroughAllFourAndBackLoadingEachTime) {
    OpenScores();
    // The order starts one step after WAVES, the mode the screen opens with, and the fourth tap
    // closes the circle.
    const std::pair<const char*, const char*> steps[] = {{"BBIRDS_100", "100 birds"},
                                                         {"TIME_FOR_BIRDS", "Time for birds"},
                                                         {"PASSING_TIME", "Passing time"},
                                                         {"WAVES", "Waves"}};
    // Counted after opening, so that only the four taps make the difference.
    int clicks = Plays(content::Sounds().menuClick);
    for (auto [mode, label] : steps) {
        SCOPED_TRACE(mode);
        Tap("GameModeButton");
        EXPECT_EQ(NameOf(sm->gameMode), mode);
        EXPECT_EQ(gm->gameModeLab->text, label);
        EXPECT_EQ(Field(*ListRequests().back(), "gameMode"), mode);
    }
    EXPECT_EQ(ListRequests().size(), 5u) << "one on opening, one per tap";
    EXPECT_EQ(Plays(content::Sounds().menuClick), clicks + 4);
}

TEST_F(ScoresScreenTest, ThePeriodAndDifficultyCycles) {
    OpenScores();
    // The period opens on 7 days, so the taps give 30, then 0, then 7 again. Zero days is how the
    // request asks for the whole list.
    const std::pair<const char*, const char*> periods[] = {
        {"30", "Last 30 days"}, {"0", "All"}, {"7", "Last 7 days"}};
    for (auto [days, label] : periods) {
        Tap("ListButton");
        EXPECT_EQ(gm->listLab->text, label);
        EXPECT_EQ(Field(*ListRequests().back(), "lastDays"), days);
    }
    // Starts from NORMAL, so the first tap gives HARD and the third comes back to NORMAL.
    const std::pair<const char*, const char*> levels[] = {
        {"HARD", "Hard"}, {"EASY", "Easy"}, {"NORMAL", "Normal"}};
    for (auto [level, label] : levels) {
        Tap("DifficultButton");
        EXPECT_EQ(gm->difficultLab->text, label);
        EXPECT_EQ(Field(*ListRequests().back(), "difficult"), level);
    }
}

TEST_F(ScoresScreenTest, WithSoundsOffTheSteppersStillReloadSilently) {
    GamePrefs::SetCanPlaySounds(false);
    OpenScores();
    Tap("ListButton");
    Tap("DifficultButton");
    // One request from opening and one from each of the two taps: the missing click sound must not
    // stop the reload.
    EXPECT_EQ(ListRequests().size(), 3u);
    EXPECT_EQ(Plays(content::Sounds().menuClick), 0);
}

TEST_F(ScoresScreenTest, AnUnreachableServiceShowsTheOfflineNotice) {
    h.http->autoReply = [](const headless::Http::Request&) {
        engine::HttpResult r;
        // Only the error text is filled in, so the screen gets a failed transfer and no body to
        // read.
        r.error = "Couldn't connect to server";
        return r;
    };
    OpenScores();
    // Gives the reply a few frames to arrive and the notices time to change over.
    Step(3);
    EXPECT_TRUE(Obj("Offline") && Obj("Offline")->activeSelf());
    EXPECT_EQ(engine().Find("Loading"), nullptr) << "the loading notice is gone";
}

TEST_F(ScoresScreenTest, MyPlaysShowsTheLocalBookForTheFiltersAndGoesBack) {
    // With the opening filters, C drops out by difficulty and D by mode. A and B stay, and B leads
    // with 1500 points against 900.
    WriteBook({Play("A", 900, 60, "WAVES", "NORMAL"), Play("B", 1500, 80, "WAVES", "NORMAL"),
               Play("C", 5000, 30, "WAVES", "HARD"), Play("D", 700, 40, "PASSING_TIME", "NORMAL")});
    OpenScores();
    size_t requests = ListRequests().size();
    Tap("MyPlaysButton");
    EXPECT_EQ(sm->listType, ScoreListType::MY);
    EXPECT_EQ(gm->listLab->text, "My");
    EXPECT_EQ(RowNicks(), (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(ListRequests().size(), requests) << "no service needed";
    Tap("ListButton");
    EXPECT_EQ(sm->listType, ScoreListType::MY) << "the period stepper leaves the local list alone";
    // Moves the filter from NORMAL to HARD, which leaves C as the only match: the local list is
    // filtered again without leaving it.
    Tap("DifficultButton");
    EXPECT_EQ(RowNicks(), (std::vector<std::string>{"C"}));
    Tap("MyPlaysButton");
    // The ListButton tap made while the local list was shown must not have moved the remembered
    // period, or this would be the 30 days list.
    EXPECT_EQ(sm->listType, ScoreListType::WEEK) << "back to the period shown before";
    EXPECT_EQ(gm->listLab->text, "Last 7 days");
}

TEST_F(ScoresScreenTest, MyHundredBirdsPlaysRankTheFastestFirst) {
    // The points run exactly against the times: by points the order would be 40000, 30000, 20000,
    // by time it is 41.2, 60.0, 95.5. Ranking by the wrong value therefore gives the reverse list.
    WriteBook({Play("slow but many points", 40000, 95.5, "BBIRDS_100", "NORMAL"),
               Play("fastest", 20000, 41.2, "BBIRDS_100", "NORMAL"),
               Play("middle", 30000, 60.0, "BBIRDS_100", "NORMAL")});
    OpenScores();
    Tap("GameModeButton");
    Tap("MyPlaysButton");
    EXPECT_EQ(RowNicks(), (std::vector<std::string>{"fastest", "middle", "slow but many points"}));
}

std::string CaptionOf(engine::Engine& e, const char* button) {
    engine::Object* b = e.Find(button);
    engine::Object* c = b ? b->FindChild("Caption") : nullptr;
    auto* l = c ? c->GetComponent<engine::Label>() : nullptr;
    return l ? l->text : "<none>";
}

TEST_F(ScoresScreenTest, MyPlaysSaysWhenItIsOnInTheStoredLanguage) {
    // Both passes end with the local list switched off and the next one opens the scene again, so
    // the second language starts from the "off" caption.
    for (const auto& [lang, off, on] : {std::tuple{"EN", "My plays", "My plays: on"},
                                        {"JA", "自分のプレイ", "自分のプレイ：オン"}}) {
        SCOPED_TRACE(lang);
        GamePrefs::SetLanguage(lang);
        OpenScores();
        Step(2);
        EXPECT_EQ(CaptionOf(engine(), "MyPlaysButton"), off);
        Tap("MyPlaysButton");
        Step(2);
        EXPECT_EQ(CaptionOf(engine(), "MyPlaysButton"), on);
        Tap("MyPlaysButton");
        EXPECT_EQ(CaptionOf(engine(), "MyPlaysButton"), off);
    }
}

TEST_F(ScoresScreenTest, TheListHasHeadingsForTheColumnsItsModeFills) {
    OpenScores();
    // Fatal, because the lambda below dereferences the headings without a check of its own.
    ASSERT_NE(sm->headings, nullptr);
    // Reads the labels anew at each call, so the same lambda serves before and after the mode
    // changes.
    auto heads = [&] {
        const ScoreRow& r = *sm->headings;
        return std::vector<std::string>{r.noLab->text, r.nickLab->text, r.scoreLab->text,
                                        r.timeLab->text, r.waveLab->text};
    };
    EXPECT_EQ(heads(), (std::vector<std::string>{"#", "Player", "Score", "Time", "Wave"}));
    Tap("GameModeButton");  // 100 birds: the time alone
    EXPECT_EQ(heads(), (std::vector<std::string>{"#", "Player", "", "Time", ""}));
}

TEST_F(ScoresScreenTest, AnEmptyBookAndAGarbageReplyEachSayWhatIsWrong) {
    h.http->autoReply = [](const headless::Http::Request&) {
        // The transfer succeeds with status 200 but the body is a web page, not a score list. That
        // must lead to a different notice than a failed connection.
        return engine::HttpResult{true, 200, "<html>a captive portal</html>", ""};
    };
    OpenScores();
    Step(3);
    EXPECT_TRUE(Obj("Unreadable") && Obj("Unreadable")->activeSelf());
    EXPECT_EQ(engine().Find("Offline"), nullptr) << "an answer came: this is not offline";
    // No book was written in this test, so the local list is empty and its own notice has to
    // replace the one about the reply.
    Tap("MyPlaysButton");
    EXPECT_TRUE(Obj("NoPlays") && Obj("NoPlays")->activeSelf());
    EXPECT_EQ(engine().Find("Unreadable"), nullptr);
}

TEST_F(ScoresScreenTest, PageDownScrollsTheListAndEscapeGoesBack) {
    std::vector<WS_Score> many;
    // The scores fall from 1000 to 961, so the plays are already in ranking order, and 40 rows are
    // more than the view holds, which leaves something to scroll.
    for (int i = 0; i < 40; ++i) many.push_back(Play("P", 1000 - i, 10, "WAVES", "NORMAL"));
    WriteBook(many);
    OpenScores();
    Tap("MyPlaysButton");
    ASSERT_EQ(sm->scoreItems.size(), 40u);
    float before = sm->content->anchoredPosition.y;
    h.input->Page(1);
    Step();
    // The content's y grows as the list moves down; a page must move it by more than 100 units,
    // not by a small nudge.
    EXPECT_GT(sm->content->anchoredPosition.y, before + 100);
    float paged = sm->content->anchoredPosition.y;
    // The pointer is put over the list before the wheel turns, as a player would have it.
    h.input->MoveTo(CentreOf("ScoreList"));
    h.input->Wheel(-2);  // towards the player: further down the list
    Step();
    EXPECT_GT(sm->content->anchoredPosition.y, paged);
    PressBack();
    EXPECT_TRUE(ReachScene("Menu"));
}

}  // namespace

/*
 * Checks the results panel at three levels. GameOverHUDTest wires a panel by hand, fills the
 * play's counters and reads the labels after Refresh; BestLineTest adds a score book, a web client
 * and flags, and answers the panel's request through the fake HTTP layer; ResultsCardTest opens
 * the real game scene and measures the laid-out rows. In the first two, the order is build, fill
 * in counters, then Refresh, since the panel shows the values of the moment it is refreshed.
 */
#include "displays/GameOverHUD.h"

#include <gtest/gtest.h>

#include "content/art.h"
#include "displays/hud_fixture.h"
#include "localization/Flags.h"
#include "localization/Translations.h"
#include "scores/ScoresManager.h"
#include "support/menu_fixture.h"

using engine::Label;

namespace {

// Leaves the panel's score book, flags and best line fields unwired, so these tests also require
// Refresh to work without them.
class GameOverHUDTest : public displays_test::HudTest {
  protected:
    GameOverHUD* MakeHud(GameMode mode) { return MakeHud(static_cast<int>(mode)); }
    // Takes a plain number so that a mode that does not exist can be stored too. Each call builds
    // another panel with its own labels and repoints the members, so in a loop the checks read the
    // latest one. The label members hold no value until this has run.
    GameOverHUD* MakeHud(int mode) {
        StoreMode(mode);
        hud = engine().CreateObject("GameOverHUD")->AddComponent<GameOverHUD>();
        hud->gm = gm;
        hud->waveLab = waveLab = MakeLabel("waveLab", "WAVE");
        hud->waveVal = waveVal = MakeLabel("waveVal", "wv");
        hud->scoreVal = scoreVal = MakeLabel("scoreVal", "sv");
        hud->scoreLab = scoreLab = MakeLabel("scoreLab", "SCORE");
        hud->timeLab = timeLab = MakeLabel("timeLab", "TIME");
        hud->effectivenessVal = rate = MakeLabel("rate");
        hud->difficultVal = difficult = MakeLabel("difficult");
        hud->bonus2Lab = b2Lab = MakeLabel("b2Lab");
        hud->bonus2Val = b2Val = MakeLabel("b2Val");
        hud->bonus3Lab = b3Lab = MakeLabel("b3Lab");
        hud->bonus3Val = b3Val = MakeLabel("b3Val");
        hud->bonusMLab = bMLab = MakeLabel("bMLab");
        hud->bonusMVal = bMVal = MakeLabel("bMVal");
        return hud;
    }
    // The counters of a finished play: 45 birds with 60 shots make the 75% that the tests expect.
    // Call it before Refresh; a test that needs other values overwrites them afterwards.
    void EndPlay() {
        bm->wave = 4;
        bm->score = 1250;
        bm->timer = 75.5f;
        bm->allKilledBirds = 45;
        shots->allShots = 60;
    }
    // Reads the label object's own switch, not whether a parent is hidden.
    static bool Shown(const Label* l) { return l->gameObject().activeSelf(); }

    GameOverHUD* hud = nullptr;
    Label *waveLab, *waveVal, *scoreVal, *scoreLab, *timeLab, *rate, *difficult;
    Label *b2Lab, *b2Val, *b3Lab, *b3Val, *bMLab, *bMVal;
};

TEST_F(GameOverHUDTest, MainResultFollowsTheGameMode) {
    // Made with the game's own formatter, so the test checks that the timer is the value chosen,
    // not how a time is written.
    const std::string clock = GM_Game::GetTimteFormat(75.5f);
    const struct {
        GameMode mode;
        bool waveLine;
        std::string wave;
        bool scoreCaption, timeCaption;
        std::string main;
    } cases[] = {
        {GameMode::WAVES, true, "4", true, false, "1250"},
        {GameMode::BBIRDS_100, false, "", false, true, clock},
        {GameMode::TIME_FOR_BIRDS, false, "", true, false, "1250"},
        {GameMode::PASSING_TIME, false, "", true, false, "1250"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(NameOf(c.mode));
        MakeHud(c.mode);
        // Captions start the other way round, so every show and hide is seen.
        scoreLab->gameObject().SetActive(!c.scoreCaption);
        timeLab->gameObject().SetActive(!c.timeCaption);
        EndPlay();
        hud->Refresh();
        EXPECT_EQ(Shown(waveLab), c.waveLine);
        EXPECT_EQ(waveVal->text, c.wave);
        EXPECT_EQ(Shown(scoreLab), c.scoreCaption);
        EXPECT_EQ(Shown(timeLab), c.timeCaption);
        EXPECT_EQ(scoreVal->text, c.main);
    }
}

// WAVES is the one mode in the table above that shows the wave caption, yet the panel must not
// switch it on: a caption hidden beforehand stays hidden.
TEST_F(GameOverHUDTest, WavesModeLeavesTheWaveCaptionAsTheDesignerSetIt) {
    MakeHud(GameMode::WAVES);
    waveLab->gameObject().SetActive(false);
    EndPlay();
    hud->Refresh();
    EXPECT_FALSE(Shown(waveLab));
}

TEST_F(GameOverHUDTest, BonusLinesShowOnlyCountsOfOneOrMore) {
    MakeHud(GameMode::WAVES);
    EndPlay();
    const struct {
        int b2, b3, bM;
    } cases[] = {{0, 0, 0}, {0, 2, 0}, {1, 0, 12}, {3, 3, 3}, {0, 0, 0}};
    // All rows run on one panel, so the order counts: the closing row of zeros follows 3, 3, 3 and
    // proves that lines already shown are hidden again. The middle rows mix zero and non-zero
    // counts, so each line has to follow its own counter.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.b2) + "," + std::to_string(c.b3) + "," +
                     std::to_string(c.bM));
        bm->bonus2 = c.b2;
        bm->bonus3 = c.b3;
        bm->bonusM = c.bM;
        hud->Refresh();
        const struct {
            int count;
            Label *lab, *val;
        } lines[] = {{c.b2, b2Lab, b2Val}, {c.b3, b3Lab, b3Val}, {c.bM, bMLab, bMVal}};
        for (const auto& l : lines) {
            EXPECT_EQ(Shown(l.lab), l.count >= 1);
            EXPECT_EQ(Shown(l.val), l.count >= 1);
            // The text of a hidden value is left unchecked, as it may still hold an earlier count.
            if (l.count >= 1) {
                EXPECT_EQ(l.val->text, std::to_string(l.count) + "x");
            }
        }
    }
}

TEST_F(GameOverHUDTest, HitRateOfTheWholePlay) {
    MakeHud(GameMode::WAVES);
    EndPlay();
    const struct {
        int hits, shots;
        const char* rate;
    } cases[] = {{45, 60, "75%"}, {0, 0, "0%"}, {9, 0, "0%"}, {7, 9, "77%"}, {130, 100, "130%"}};
    // The wave counters stay at 1 of 1, which would read 100%, a rate that no row expects. No
    // shots gives 0% even with 9 hits, and 130 of 100 is not capped.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        bm->allKilledBirds = c.hits;
        bm->killedBirds = 1;  // the last wave's counters play no part
        shots->allShots = c.shots;
        shots->shots = 1;
        hud->Refresh();
        EXPECT_EQ(rate->text, c.rate);
    }
}

TEST_F(GameOverHUDTest, DifficultyIsTheTranslatedNameOfTheStoredOne) {
    MakeHud(GameMode::WAVES);
    EndPlay();
    // The same panel is refreshed after each change, so the stored difficulty has to be read anew
    // every time and not kept from when the panel was built.
    for (DifficultMode d : {DifficultMode::EASY, DifficultMode::NORMAL, DifficultMode::HARD}) {
        SCOPED_TRACE(NameOf(d));
        GamePrefs::SetDiffcult(d);
        hud->Refresh();
        EXPECT_EQ(difficult->text,
                  Translations::GetTranslationByKey("MENU_DIFFICULT_" + NameOf(d)));
    }
    GamePrefs::SetDiffcult(DifficultMode::HARD);
    hud->Refresh();
    EXPECT_EQ(difficult->text, Translations::GetTranslationByKey("MENU_DIFFICULT_HARD"));
}

TEST_F(GameOverHUDTest, UnknownModeShowsTheResultsOfTheWavesMode) {
    MakeHud(9);
    EndPlay();
    // One bonus is set as well, so the check covers the bonus lines along with the main result.
    bm->bonus2 = 2;
    hud->Refresh();
    EXPECT_EQ(waveVal->text, "4");
    EXPECT_EQ(scoreVal->text, "1250");
    EXPECT_TRUE(Shown(waveLab));
    EXPECT_TRUE(Shown(scoreLab));
    EXPECT_FALSE(Shown(timeLab));
    EXPECT_EQ(b2Val->text, "2x");
    EXPECT_EQ(rate->text, "75%");
    EXPECT_FALSE(difficult->text.empty());
}

TEST_F(GameOverHUDTest, RefreshRequestFlagRunsRefreshOnceAndClears) {
    MakeHud(GameMode::WAVES);
    EndPlay();
    Step(2);
    EXPECT_EQ(scoreVal->text, "sv") << "no refresh unless asked";
    hud->r = true;
    Step();
    EXPECT_FALSE(hud->r);
    EXPECT_EQ(scoreVal->text, "1250");
    // The new score must not reach the label in three more frames; it would if one request led to
    // repeated refreshes.
    bm->score = 99;
    Step(3);
    EXPECT_EQ(scoreVal->text, "1250");
}

// The week's best line: a results panel wired to a score book and a client.
class BestLineTest : public GameOverHUDTest {
  protected:
    // Builds on MakeHud, then adds what the best line needs and fills in the counters, so the
    // caller only has to call Refresh. The local hud hides the member of the same name, but both
    // point to the same panel.
    GameOverHUD* MakeWired(GameMode mode) {
        content::RegisterArt();
        GameOverHUD* hud = MakeHud(mode);
        auto* book = engine().CreateObject("ScoresManager")->AddComponent<ScoresManager>();
        book->ws = engine().CreateObject("WebServices")->AddComponent<WebServices>();
        hud->scoresManager = book;
        flags = engine().CreateObject("Flags")->AddComponent<Flags>();
        content::SetFlagSprites(*flags);
        hud->flags = flags;
        hud->bestLab = bestLab = MakeLabel("bestLab", "BEST");
        hud->bestVal = bestVal = MakeLabel("bestVal");
        hud->bestUser = bestUser = MakeLabel("bestUser");
        hud->bestFlag = bestFlag = engine().CreateObject("bestFlag")->AddComponent<engine::Image>();
        EndPlay();
        return hud;
    }
    // Looks at all four parts of the line. A mix of shown and hidden parts is reported as a
    // failure and returns false, so even a check for a hidden line catches a part left behind.
    bool LineShown() {
        bool all = Shown(bestLab) && Shown(bestVal) && Shown(bestUser) &&
                   bestFlag->gameObject().activeSelf();
        bool none = !Shown(bestLab) && !Shown(bestVal) && !Shown(bestUser) &&
                    !bestFlag->gameObject().activeSelf();
        EXPECT_TRUE(all || none) << "the best line shows whole or not at all";
        return all;
    }
    // Wraps JSON the way the client expects to receive it: as text inside an XML string element.
    // Quotes and ampersands are escaped, so the & in "Tom & Jerry" has to survive being unescaped
    // and then parsed. Angle brackets are not escaped, so the JSON passed in must hold none.
    static std::string Reply(const std::string& json) {
        std::string escaped;
        for (char c : json) escaped += c == '"' ? "&quot;" : c == '&' ? "&amp;" : std::string(1, c);
        return "<string>" + escaped + "</string>";
    }
    Flags* flags = nullptr;
    Label *bestLab, *bestVal, *bestUser;
    engine::Image* bestFlag;
};

TEST_F(BestLineTest, ShowsTheWeeksBestOnceTheServiceAnswers) {
    const struct {
        const char* name;
        GameMode mode;
        std::string value;
    } rows[] = {
        {"waves_score_truncated", GameMode::WAVES, "9000"},
        {"hundred_birds_time", GameMode::BBIRDS_100, GM_Game::GetTimteFormat(61.5f)},
        {"passing_time_score", GameMode::PASSING_TIME, "9000"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        GameOverHUD* hud = MakeWired(row.mode);
        // Drops what earlier rows sent, so the count below is of this Refresh alone: one request,
        // asking for a single score.
        h.http->sent.clear();
        hud->Refresh();
        EXPECT_FALSE(LineShown());
        ASSERT_EQ(h.http->sent.size(), 1u);
        EXPECT_EQ(h.http->sent[0].Field("top"), "1");
        // The reply carries both values, and the mode decides which one shows: value1, 9000.9 cut
        // to 9000, for the score modes, and value2, 61.5 as a clock, for the hundred birds. The
        // language de-DE must lead to the German flag.
        h.http->ReplyOk(Reply(
            R"({"scores":[{"language":"de-DE","value1":9000.9,"value2":61.5,"userNick":"Tom & Jerry"}]})"));
        Step(2);
        EXPECT_TRUE(LineShown());
        EXPECT_EQ(bestVal->text, row.value);
        EXPECT_EQ(bestUser->text, "Tom & Jerry");
        EXPECT_EQ(bestFlag->sprite, flags->deFlag);
    }
}

TEST_F(BestLineTest, StaysHiddenOfflineOrWithNoPlayThisWeek) {
    for (bool offline : {true, false}) {
        SCOPED_TRACE(offline ? "offline" : "empty list");
        GameOverHUD* hud = MakeWired(GameMode::WAVES);
        // The caption is switched on first, so Refresh itself has to hide it before any answer
        // comes.
        bestLab->gameObject().SetActive(true);
        hud->Refresh();
        EXPECT_FALSE(LineShown());
        if (offline)
            h.http->Fail("Could not connect to server");
        else
            h.http->ReplyOk("<string>{&quot;scores&quot;:[]}</string>");
        Step(2);
        EXPECT_FALSE(LineShown());
        EXPECT_EQ(scoreVal->text, "1250") << "the rest of the panel never depends on the service";
    }
}

}  // namespace

// The results panel as the game builds it: rows that show nothing close up,
// so a play with no bonuses and no week's best leaves no empty band above the
// buttons, and the best line, once it comes, has its room back.
namespace {

// Works on the scene as the game builds it, because the gaps come from the real layout and
// hand-made labels would not have them.
class ResultsCardTest : public testing_support::MenuTest {
  protected:
    // A name that is not found gives a default rect instead of a crash, so a wrong name shows up
    // as a failed measurement.
    engine::Rect Box(const std::string& name) {
        engine::Object* o = Obj(name);
        return o ? engine::ScreenRectOf(*o->GetComponent<engine::RectTransform>()) : engine::Rect{};
    }
    // Layout units (pixels at 1280x720) between the lowest row that shows and
    // the buttons' top.
    float GapAboveButtons(const std::vector<std::string>& rows) {
        // Screen y grows upward, so the lowest row is the one with the smallest y, and the search
        // starts from a value above any layout. With a row at y 150 and a button at y 60 that is
        // 40 high, the gap is 150 - (60 + 40) = 50. The caller names only rows that show, since
        // hidden ones are not filtered out.
        float lowest = 1e9f;
        for (const std::string& r : rows) lowest = std::min(lowest, Box(r).y);
        const engine::Rect again = Box("AgainButton");
        return lowest - (again.y + again.h);
    }
};

TEST_F(ResultsCardTest, HiddenRowsLeaveNoGapAndTheBestLineGetsItsRoomBack) {
    h.prefs->SetInt(GamePrefs::GAME_MODE_PREFS, static_cast<int>(GameMode::WAVES));
    Open("Game");
    auto* gm = engine().FindComponent<GM_Game>("_GM");
    ASSERT_NE(gm, nullptr);
    gm->SetGameOver();
    Step(40);
    // With no bonuses and no best line, the difficulty row is the lowest one showing. The gap is
    // bounded on both sides: under 70 rules out an empty band, over 8 rules out a row touching the
    // buttons.
    const float bare = GapAboveButtons({"Difficulty Value"});
    EXPECT_FALSE(gm->gameOverHUD->bonus2Val->gameObject().activeSelf()) << "no bonus in this play";
    EXPECT_LT(bare, 70.f) << "no empty band above the buttons";
    EXPECT_GT(bare, 8.f);
    // The rows keep their order and spacing.
    EXPECT_NEAR(Box("Accuracy Value").y - Box("Difficulty Value").y, 44, 0.5f);

    WS_Content best;
    WS_Score play;
    play.value1 = 500;
    play.userNick = "Ola";
    play.language = "PL";
    best.scores.push_back(play);
    // Hands the panel a result directly, so no request or reply takes part and only the layout's
    // response is measured.
    gm->gameOverHUD->SetBestScores(ResultStatuses::SUCCESS, &best);
    Step();
    const float withBest = GapAboveButtons({"Best Nick"});
    // The lowest row is now the best line, and its gap must match the earlier one within 8 units.
    // If the card did not grow, the new row would sit closer to the buttons or over them.
    EXPECT_NEAR(withBest, bare, 8.f) << "the card grows by the best line's height";
    // A smaller y is further down, so this places the best line under the difficulty row.
    EXPECT_LT(Box("Best Value").y, Box("Difficulty Value").y);
}

}  // namespace

#include "displays/GameOverHUD.h"

#include <gtest/gtest.h>

#include "displays/hud_fixture.h"
#include "localization/Translations.h"

using engine::Label;

namespace {

class GameOverHUDTest : public displays_test::HudTest {
protected:
    GameOverHUD* MakeHud(GameMode mode) { return MakeHud(static_cast<int>(mode)); }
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
    void EndPlay() {
        bm->wave = 4;
        bm->score = 1250;
        bm->timer = 75.5f;
        bm->allKilledBirds = 45;
        shots->allShots = 60;
    }
    static bool Shown(const Label* l) { return l->gameObject().activeSelf(); }

    GameOverHUD* hud = nullptr;
    Label *waveLab, *waveVal, *scoreVal, *scoreLab, *timeLab, *rate, *difficult;
    Label *b2Lab, *b2Val, *b3Lab, *b3Val, *bMLab, *bMVal;
};

TEST_F(GameOverHUDTest, MainResultFollowsTheGameMode) {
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
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.b2) + "," + std::to_string(c.b3) + "," + std::to_string(c.bM));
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
    for (DifficultMode d : {DifficultMode::EASY, DifficultMode::NORMAL, DifficultMode::HARD}) {
        SCOPED_TRACE(NameOf(d));
        GamePrefs::SetDiffcult(d);
        hud->Refresh();
        EXPECT_EQ(difficult->text, Translations::GetTranslationByKey("MENU_DIFFICULT_" + NameOf(d)));
    }
    GamePrefs::SetDiffcult(DifficultMode::HARD);
    hud->Refresh();
    EXPECT_EQ(difficult->text, Translations::GetTranslationByKey("MENU_DIFFICULT_HARD"));
}

TEST_F(GameOverHUDTest, UnknownModeShowsTheResultsOfTheWavesMode) {
    MakeHud(9);
    EndPlay();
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
    bm->score = 99;
    Step(3);
    EXPECT_EQ(scoreVal->text, "1250");
}

}  // namespace

/*
 * Drives the in-game HUD through its two jobs: four counter labels whose meaning depends on the
 * stored game mode, and a wave banner that fades in and out over time. A test stores the mode and
 * builds the HUD with MakeHud, sets counters, then either steps a frame, which runs Start, or
 * calls Refresh. The banner tests start it with RefreshWaveLab and step in fixed quarter-second
 * frames, so the alpha of each frame can be worked out by hand.
 */
#include "displays/GameHUD.h"

#include <gtest/gtest.h>

#include "displays/hud_fixture.h"
#include "localization/Translations.h"

using engine::Color;
using engine::Label;

namespace {

class GameHUDTest : public displays_test::HudTest {
  protected:
    GameHUD* MakeHud(GameMode mode) { return MakeHud(static_cast<int>(mode)); }
    // Takes a plain number so that a test can store a mode that does not exist. The mode is stored
    // before the HUD is created. Each call makes new labels and repoints the members at them, so
    // checks in a loop read the newest HUD only. The letters given to the four counter labels
    // matter: where a test expects an empty text, the HUD must have cleared the label.
    GameHUD* MakeHud(int mode) {
        StoreMode(mode);
        left = MakeLabel("left", "L");
        c1 = MakeLabel("center1", "C1");
        c2 = MakeLabel("center2", "C2");
        right = MakeLabel("right", "R");
        wave = MakeLabel("wave");
        hud = engine().CreateObject("GameHUD")->AddComponent<GameHUD>();
        hud->gm = gm;
        hud->leftLab = left;
        hud->center1Lab = c1;
        hud->center2Lab = c2;
        hud->rightLab = right;
        hud->waveLab = wave;
        return hud;
    }
    // All six values differ, so a label that reads the wrong counter shows the wrong text.
    void SetCounters() {
        bm->birdStarted = 4;
        bm->birdCount = 10;
        bm->needToWin = 6;
        bm->killedBirds = 5;
        bm->score = 1250;
        bm->timer = 65.5f;
    }

    GameHUD* hud = nullptr;
    Label *left = nullptr, *c1 = nullptr, *c2 = nullptr, *right = nullptr, *wave = nullptr;
};

struct ModeCase {
    GameMode mode;
    const char* left;
    const char* center1;
    bool clock;  // the second centre label holds the clock of the timer
    const char* right;
};

// The right label counts killedBirds in all four modes, but against different goals: needToWin in
// WAVES (5 / 6), birdCount in BBIRDS_100 (5 / 10), and none in the other two.
TEST_F(GameHUDTest, StartWritesTheFourCountersOfEachMode) {
    const ModeCase cases[] = {
        {GameMode::WAVES, "4 / 10", "1250", false, "5 / 6"},
        {GameMode::BBIRDS_100, "", "", true, "5 / 10"},
        {GameMode::TIME_FOR_BIRDS, "1250", "", true, "5"},
        {GameMode::PASSING_TIME, "1250", "", true, "5"},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(NameOf(c.mode));
        MakeHud(c.mode);
        SetCounters();
        Step();  // Start refreshes once
        EXPECT_EQ(left->text, c.left);
        EXPECT_EQ(c1->text, c.center1);
        EXPECT_EQ(c2->text, c.clock ? GM_Game::GetTimteFormat(65.5f) : std::string());
        EXPECT_EQ(right->text, c.right);
    }
}

TEST_F(GameHUDTest, WavesRightLabelTurnsGreenWhenEnoughBirdsAreHit) {
    MakeHud(GameMode::WAVES);
    SetCounters();
    Step();
    // needToWin is 6, and reaching it is enough: 5 is red, 6 is green. One HUD serves all rows, so
    // the last one proves that green is not kept once the count drops.
    const struct {
        int killed;
        const char* text;
        Color color;
    } cases[] = {
        {0, "0 / 6", Color::Red()},   {5, "5 / 6", Color::Red()}, {6, "6 / 6", Color::Green()},
        {7, "7 / 6", Color::Green()}, {5, "5 / 6", Color::Red()},  // the colour follows the counter
                                                                   // both ways
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.killed);
        bm->killedBirds = c.killed;
        hud->Refresh();
        EXPECT_EQ(right->text, c.text);
        EXPECT_EQ(right->color, c.color);
    }
}

TEST_F(GameHUDTest, OtherModesLeaveTheRightLabelColourAlone) {
    // A colour that is neither red nor green, so any write shows. The counts go from 0 to 9 around
    // a goal of 6, which in WAVES would give first red, then green.
    const Color designer{0.2f, 0.4f, 0.6f, 1};
    for (GameMode m : {GameMode::BBIRDS_100, GameMode::TIME_FOR_BIRDS, GameMode::PASSING_TIME}) {
        SCOPED_TRACE(NameOf(m));
        MakeHud(m);
        right->color = designer;
        bm->killedBirds = 0;
        bm->needToWin = 6;
        Step();
        bm->killedBirds = 9;
        hud->Refresh();
        EXPECT_EQ(right->color, designer);
    }
}

TEST_F(GameHUDTest, BirdsHundredCountsUpToTheFullHundred) {
    MakeHud(GameMode::BBIRDS_100);
    bm->birdCount = 100;
    bm->killedBirds = 100;
    Step();
    EXPECT_EQ(right->text, "100 / 100");
    EXPECT_EQ(left->text, "");
    EXPECT_EQ(c1->text, "");
}

// The expected texts are those of the WAVES row above, red label included, since 5 birds are short
// of the 6 needed.
TEST_F(GameHUDTest, UnknownStoredModeShowsTheWavesCounters) {
    for (int stored : {-1, 4, 7}) {
        SCOPED_TRACE(stored);
        MakeHud(stored);
        SetCounters();
        Step();
        hud->Refresh();
        EXPECT_EQ(left->text, "4 / 10");
        EXPECT_EQ(c1->text, "1250");
        EXPECT_EQ(c2->text, "");
        EXPECT_EQ(right->text, "5 / 6");
        EXPECT_EQ(right->color, Color::Red());
    }
}

TEST_F(GameHUDTest, BannerRestsTransparentUntilTheFirstWave) {
    MakeHud(GameMode::WAVES);
    // Opaque red before the first frame: that frame must take the alpha to 0 and leave the red
    // channel as it was. Painting the label again afterwards shows that the next 30 frames do not
    // touch it.
    wave->color = Color::Red();
    Step();
    EXPECT_NEAR(wave->color.a, 0.f, 1e-3f);
    EXPECT_EQ(wave->color.r, 1.f);
    EXPECT_GE(hud->bannerTimer(), 3.f);
    wave->color = Color::Red();
    Step(30);
    EXPECT_EQ(wave->color, Color::Red()) << "the resting animation writes nothing";
}

TEST_F(GameHUDTest, BannerFadesInHoldsAndFadesOutSlowly) {
    MakeHud(GameMode::WAVES);
    // Called before any frame has run, so the HUD's Start, which comes with the first step, must
    // not put the banner back to rest.
    hud->RefreshWaveLab(3);
    EXPECT_EQ(wave->text, Translations::GetTranslationByKey("GAME_WAVE") + " 3");
    EXPECT_EQ(hud->bannerTimer(), 0.f);

    // Quarter-second frames: in over 4 frames, held for 4, out over 10 (2.5 s).
    const float expected[] = {0.25f, 0.5f, 0.75f, 1,    1,    1,    1,    1,    0.9f,
                              0.8f,  0.7f, 0.6f,  0.5f, 0.4f, 0.3f, 0.2f, 0.1f, 0.f};
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        Step(1, 0.25f);
        EXPECT_NEAR(wave->color.a, expected[i], 1e-4f);
        EXPECT_EQ(wave->color.r, 1.f);
        EXPECT_EQ(wave->color.g, 1.f);
        EXPECT_EQ(wave->color.b, 1.f);
    }
    Step(3, 0.25f);
    EXPECT_NEAR(wave->color.a, 0.f, 1e-4f);
    EXPECT_GE(hud->bannerTimer(), 3.f);
}

TEST_F(GameHUDTest, NewWaveDuringAFadeRestartsFromTransparent) {
    MakeHud(GameMode::WAVES);
    hud->RefreshWaveLab(1);
    // Twelve frames are 3 s, one second into the fade out, so the alpha is about 0.6. A restart
    // gives 0.25 on the next frame, while a fade that carried on would give 0.5.
    Step(12, 0.25f);  // well into the fade out
    ASSERT_LT(wave->color.a, 1.f);
    ASSERT_GT(wave->color.a, 0.f);
    hud->RefreshWaveLab(2);
    EXPECT_EQ(wave->text, Translations::GetTranslationByKey("GAME_WAVE") + " 2");
    Step(1, 0.25f);
    EXPECT_NEAR(wave->color.a, 0.25f, 1e-4f);
}

}  // namespace

/*
 * Checks how the manager runs a play in each game mode: the wave table, the mix and speed of
 * birds, refilling the air, and the ways a run ends. The tests set the mode or difficulty before
 * BuildPlay, then either skip the dog's walk-in or force the run with SetRun, and step until isRun
 * drops. The end of a run shows in the dog's state, the panels, the sounds and the shooting
 * switch. Parameterised suites cover the tables of kinds, speeds and countdowns.
 */
#include "gameplay/BirdsManager.h"

#include <gtest/gtest.h>

#include <map>

#include "support/play_fixture.h"

using engine::Vec3;

namespace {

class WaveDirectorTest : public testing_support::PlayTest {
  protected:
    // Every frame: the first `kills` live birds are shot, the rest fly off at
    // once; runs until the director stops.
    void PlayOutWave(int kills) {
        // The frame limit makes a run that fails to stop show up as a failed assertion below
        // instead of an endless loop.
        for (int frame = 0; frame < 2000 && bm->isRun; ++frame) {
            for (Bird* b : LiveBirds()) {
                // A bird made in the latest frame may not have started yet; it is left for a later
                // pass.
                if (!b->started()) continue;
                if (kills > 0) {
                    ASSERT_TRUE(b->Hit());
                    --kills;
                } else {
                    // With its time used up the bird is leaving, and x = 100 is far past the
                    // removal edge near 9.4, so no frames are spent on the flight out.
                    b->onScreenTimer = 0;
                    Park(b, {100, 0});
                }
            }
            Step();
        }
        ASSERT_FALSE(bm->isRun);
    }
};

// One expected row: birds in the wave, birds in the air at once, and kills needed to win. The
// share needed grows from 4 of 10 in wave 1 to 36 of 40 in wave 16 and stays at nine tenths in
// wave 21.
struct WaveRow {
    int wave, birdCount, birdOnScreen, needToWin;
};

TEST_F(WaveDirectorTest, WaveTableFromOneToTwentyOne) {
    BuildPlay();
    Step();
    const WaveRow rows[] = {{1, 10, 2, 4},   {2, 12, 3, 5},   {3, 14, 3, 7},    {4, 16, 4, 8},
                            {5, 18, 4, 10},  {6, 20, 5, 12},  {8, 24, 6, 17},   {10, 28, 7, 22},
                            {12, 32, 8, 28}, {13, 34, 8, 30}, {16, 40, 10, 36}, {21, 50, 12, 45}};
    std::map<int, WaveRow> seen;
    for (int w = 1; w <= 21; ++w) {
        // NextWave moves on by one, so every wave is passed through even though the table lists
        // just twelve of them.
        if (w > 1) bm->NextWave();
        ASSERT_EQ(bm->wave, w);
        EXPECT_EQ(bm->speed, w);
        seen[w] = {w, bm->birdCount, bm->birdOnScreen, bm->needToWin};
    }
    for (const WaveRow& r : rows) {
        SCOPED_TRACE("wave " + std::to_string(r.wave));
        EXPECT_EQ(seen[r.wave].birdCount, r.birdCount);
        EXPECT_EQ(seen[r.wave].birdOnScreen, r.birdOnScreen);
        EXPECT_EQ(seen[r.wave].needToWin, r.needToWin);
    }
}

TEST_F(WaveDirectorTest, FirstWaveNeitherPansNorWalksOnLaterWavesDo) {
    BuildPlay();
    SkipWalkIn();
    EXPECT_EQ(bm->wave, 1);
    EXPECT_EQ(bm->cameraTimer, 0.f);
    EXPECT_EQ(dog->state(), Dog::AnimationStatus::ATACK);
    // Looks at the last character alone, which is enough for one-digit waves whatever text stands
    // before the number.
    EXPECT_EQ(hud->waveLab->text.back(), '1');

    bm->NextWave();
    EXPECT_EQ(bm->cameraTimer, 2.f);
    EXPECT_EQ(dog->state(), Dog::AnimationStatus::MOVE_BACK);
    EXPECT_EQ(hud->waveLab->text.back(), '2');
    // The timer goes 2, 1.5, 1, 0.5, 0 over the first four frames, each moving the camera 1 unit.
    // The fifth frame and the four after it must add nothing.
    Step(1, 0.5f);
    Step(1, 0.5f);
    Step(1, 0.5f);
    Step(1, 0.5f);
    Step(1, 0.5f);
    EXPECT_NEAR(cameraObj->position().x, 4.f, 1e-4) << "2 units per second while the timer runs";
    Step(4, 0.5f);
    EXPECT_NEAR(cameraObj->position().x, 4.f, 1e-4);
}

// Expected share of each bird kind, ordered by points from 100 to 500. The wave is used in WAVES
// mode alone and is 0 in the other rows.
struct KindRow {
    GameMode mode;
    int wave;
    double share[5];
};

class KindChanceTest : public testing_support::PlayTest,
                       public ::testing::WithParamInterface<KindRow> {};

TEST_P(KindChanceTest, KindsFollowTheOpenIntervals) {
    const KindRow& row = GetParam();
    StoreMode(row.mode);
    BuildPlay();
    Step();
    if (row.mode == GameMode::WAVES) bm->wave = row.wave;
    const int n = 3000;
    // The total is set far above n so that it cannot limit the spawning, and n birds are allowed
    // in the air at once. One frame then yields the whole sample.
    bm->birdCount = 100000;
    bm->birdOnScreen = n;
    // Starts the run directly, without waiting for the dog to finish its walk-in.
    bm->SetRun(true);
    Step();
    ASSERT_EQ(bm->birds.size(), size_t(n));
    int counts[5] = {};
    // Points identify the kind: 100 gives index 0 and 500 gives index 4.
    for (auto& b : bm->birds) ++counts[b->points / 100 - 1];
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE("bird" + std::to_string(k));
        EXPECT_NEAR(counts[k] / double(n), row.share[k], 0.03);
        // The 0.03 tolerance would let about 90 stray birds of 3000 through, so a kind that must
        // not appear is also checked for an exact zero.
        if (row.share[k] == 0) {
            EXPECT_EQ(counts[k], 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    ByWave, KindChanceTest,
    ::testing::Values(KindRow{GameMode::WAVES, 1, {1, 0, 0, 0, 0}},
                      KindRow{GameMode::WAVES, 2, {1, 0, 0, 0, 0}},
                      KindRow{GameMode::WAVES, 3, {.526, .474, 0, 0, 0}},
                      KindRow{GameMode::WAVES, 5, {.370, .333, .296, 0, 0}},
                      KindRow{GameMode::WAVES, 10, {.294, .265, .235, .206, 0}},
                      KindRow{GameMode::WAVES, 11, {.278, .250, .222, .194, .056}},
                      KindRow{GameMode::BBIRDS_100, 0, {.278, .250, .222, .194, .056}},
                      KindRow{GameMode::PASSING_TIME, 0, {.278, .250, .222, .194, .056}}));

struct SpeedRow {
    DifficultMode difficulty;
    int speed;
    float birdSpeed;
};

class BirdSpeedTest : public testing_support::PlayTest,
                      public ::testing::WithParamInterface<SpeedRow> {};

TEST_P(BirdSpeedTest, SpeedByDifficultyAndLevel) {
    StoreDifficulty(GetParam().difficulty);
    BuildPlay();
    Step();
    // Set before the run starts, so that the birds made in the next frame get their speed from
    // this level.
    bm->speed = GetParam().speed;
    bm->SetRun(true);
    Step();
    ASSERT_FALSE(bm->birds.empty());
    EXPECT_NEAR(bm->birds[0]->speed, GetParam().birdSpeed, 1e-5);
}

// Each level adds 0.6 and each step of difficulty adds 1.5: NORMAL at level 10 is 3.1 + 9 x 0.6 =
// 8.5.
INSTANTIATE_TEST_SUITE_P(
    Table, BirdSpeedTest,
    ::testing::Values(
        SpeedRow{DifficultMode::EASY, 1, 1.6f}, SpeedRow{DifficultMode::NORMAL, 1, 3.1f},
        SpeedRow{DifficultMode::HARD, 1, 4.6f}, SpeedRow{DifficultMode::EASY, 2, 2.2f},
        SpeedRow{DifficultMode::NORMAL, 2, 3.7f}, SpeedRow{DifficultMode::HARD, 2, 5.2f},
        SpeedRow{DifficultMode::EASY, 3, 2.8f}, SpeedRow{DifficultMode::NORMAL, 3, 4.3f},
        SpeedRow{DifficultMode::HARD, 3, 5.8f}, SpeedRow{DifficultMode::EASY, 10, 7.0f},
        SpeedRow{DifficultMode::NORMAL, 10, 8.5f}, SpeedRow{DifficultMode::HARD, 10, 10.0f}));

TEST_F(WaveDirectorTest, ExactlyNeedToWinKillsWinTheWave) {
    BuildPlay();
    SkipWalkIn();
    // Wave 1 needs 4 kills of its 10 birds, so this is the smallest winning number; the other six
    // fly off.
    PlayOutWave(4);
    EXPECT_EQ(bm->killedBirds, 4);
    EXPECT_EQ(bm->birdStarted, 10);
    EXPECT_TRUE(endPanel->showStart);
    EXPECT_TRUE(hudPanel->hideStart);
    EXPECT_FALSE(shots->canShoot());
    EXPECT_EQ(endWave->hitsVal->text, "4");
    // Exactly one of the two flags may be set, whichever it is.
    EXPECT_NE(dog->anim->GetBool("bird1"), dog->anim->GetBool("bird2"));
    EXPECT_FALSE(dog->anim->GetBool("move"));
    EXPECT_EQ(dog->state(), Dog::AnimationStatus::ATACK);
    float dogX = dog->gameObject().position().x;
    EXPECT_GE(dogX, -6.f);
    EXPECT_LE(dogX, 5.f);
    EXPECT_FLOAT_EQ(dog->gameObject().position().y, -3.5f);
    EXPECT_EQ(PlaysOf("bark"), 2) << "one at the walk-in, one for the won wave";
    EXPECT_EQ(PlaysOf("laughter"), 0);

    Step(100);
    EXPECT_FLOAT_EQ(dog->gameObject().position().x, dogX)
        << "the dog stands still until the next wave";
    EXPECT_FALSE(gm->isGameEnd);
}

TEST_F(WaveDirectorTest, OneKillShortLosesTheWave) {
    BuildPlay();
    SkipWalkIn();
    PlayOutWave(3);
    EXPECT_EQ(dog->state(), Dog::AnimationStatus::HAHA);
    EXPECT_EQ(PlaysOf("laughter"), 1);
    EXPECT_FALSE(endWave->gameObject().activeSelf());
    EXPECT_TRUE(shots->canShoot()) << "taps still fire during the laugh";
    // 170 frames are 2.83 s and the next 20 bring it to 3.17 s, which puts the end of the game on
    // either side of the 3 s laugh.
    Step(170);
    EXPECT_FALSE(gm->isGameEnd);
    Step(20);
    EXPECT_TRUE(gm->isGameEnd);
}

TEST_F(WaveDirectorTest, DoubleKillOfTheLastTwoOvershootsTheWave) {
    BuildPlay();
    SkipWalkIn();
    // Send birds off one at a time until nine have been started and two live.
    for (int frame = 0; frame < 500 && bm->birdStarted < 9; ++frame) {
        auto live = LiveBirds();
        // Waiting for two live birds before sending one off means each departure is followed by a
        // single replacement, so the count climbs one by one to nine.
        if (live.size() == 2 && live[0]->started()) {
            live[0]->onScreenTimer = 0;
            Park(live[0], {100, 0});
        }
        Step();
    }
    Step();
    auto live = LiveBirds();
    ASSERT_EQ(bm->birdStarted, 9);
    ASSERT_EQ(live.size(), 2u);
    // Both birds share one spot so that a single tap hits them together and counts as a double.
    Park(live[0], {2, 2});
    Park(live[1], {2, 2});
    TapWorld({2, 2, 0});
    Step();
    EXPECT_EQ(bm->killedBirds, 2);
    EXPECT_EQ(bm->bonus2, 1);
    Step();
    // Nine were started and none is left in the air, so both places are refilled at once: 9 + 2 =
    // 11, one more than the wave's 10.
    EXPECT_EQ(bm->birdStarted, 11);
    EXPECT_EQ(bm->allBirds, 11);
    EXPECT_TRUE(bm->isRun) << "the wave ends only when the two extra birds are gone too";
    // Two more kills make 4, just enough to win wave 1.
    PlayOutWave(2);
    EXPECT_EQ(bm->birdStarted, 11);
    EXPECT_TRUE(endPanel->showStart);
}

TEST_F(WaveDirectorTest, HundredBirdsStayUntilShotAndEndWithTheLaugh) {
    StoreMode(GameMode::BBIRDS_100);
    BuildPlay();
    SkipWalkIn();
    Step();
    EXPECT_EQ(bm->birdOnScreen, 10);
    EXPECT_EQ(LiveBirds().size(), 10u);
    for (Bird* b : LiveBirds()) EXPECT_EQ(b->onScreenTimer, engine::kFloatMax);
    // 30 s is more than four times the 7 s stay of a bird in waves.
    Step(600, 0.05f);
    EXPECT_EQ(LiveBirds().size(), 10u) << "nobody flies off";

    for (int frame = 0; frame < 2000 && bm->isRun; ++frame) {
        for (Bird* b : LiveBirds())
            if (b->started()) b->Hit();
        Step();
    }
    EXPECT_FALSE(bm->isRun);
    EXPECT_GE(bm->birdStarted, 100);
    // Birds in this mode do not leave by themselves, so every one started must have been shot.
    EXPECT_EQ(bm->allKilledBirds, bm->birdStarted);
    EXPECT_EQ(dog->state(), Dog::AnimationStatus::HAHA);
    float took = bm->timer;
    EXPECT_GT(took, 30.f);
    // 200 frames outlast the 3 s laugh, and the clock must stand still meanwhile because it holds
    // the result of the play.
    Step(200);
    EXPECT_TRUE(gm->isGameEnd);
    EXPECT_EQ(bm->timer, took);
}

struct TimedRow {
    GameMode mode;
    float seconds;
};

class TimedPlayTest : public testing_support::PlayTest,
                      public ::testing::WithParamInterface<TimedRow> {};

TEST_P(TimedPlayTest, CountdownEndsThePlayAndSwitchesShootingOff) {
    StoreMode(GetParam().mode);
    BuildPlay();
    SkipWalkIn();
    EXPECT_EQ(bm->birdOnScreen, 7);
    float start = bm->timer;
    // The tolerance leaves room for one frame of 1/60 s already taken off the countdown.
    EXPECT_NEAR(start, GetParam().seconds, 0.02f);
    ASSERT_TRUE(StepUntil([&] { return !bm->isRun; }, 5000, 0.1f));
    EXPECT_LE(bm->timer, 0.f);
    // timer2 counts up while timer counts down. The last 0.1 s frame can overshoot the end, hence
    // the wider tolerance.
    EXPECT_NEAR(bm->timer2, GetParam().seconds, 0.15f);
    EXPECT_EQ(dog->state(), Dog::AnimationStatus::HAHA);
    EXPECT_FALSE(shots->enabled());
    EXPECT_EQ(hud->center2Lab->text, "0:00:00");
    TapWorld({0, 0, 0});
    Step();
    EXPECT_EQ(shots->allShots, 0) << "taps are no longer read";
}

INSTANTIATE_TEST_SUITE_P(Modes, TimedPlayTest,
                         ::testing::Values(TimedRow{GameMode::TIME_FOR_BIRDS, 30.f},
                                           TimedRow{GameMode::PASSING_TIME, 120.f}));

TEST_F(WaveDirectorTest, TimeForBirdsHitsLengthenTheCountdown) {
    StoreMode(GameMode::TIME_FOR_BIRDS);
    BuildPlay();
    SkipWalkIn();
    Step();
    float before = bm->timer;
    for (Bird* b : LiveBirds()) b->Hit();
    // Seven birds at half a second each add 3.5 s; no frame runs in between, so nothing is taken
    // off.
    EXPECT_NEAR(bm->timer, before + 7 * 0.5f, 1e-4);
}

TEST_F(WaveDirectorTest, PassingTimeWithEveryBirdGoneEndsWithTheLaugh) {
    StoreMode(GameMode::PASSING_TIME);
    BuildPlay();
    SkipWalkIn();
    Step();
    // Lowering the total to the number already started stops further spawning, so the hits below
    // leave nothing to wait for. The run must then end with time still on the clock.
    bm->birdCount = bm->birdStarted;
    for (Bird* b : LiveBirds()) b->Hit();
    Step();
    EXPECT_FALSE(bm->isRun);
    EXPECT_EQ(dog->state(), Dog::AnimationStatus::HAHA);
    EXPECT_GT(bm->timer, 0.f);
    EXPECT_EQ(PlaysOf("laughter"), 1);
}

TEST_F(WaveDirectorTest, PauseFreezesClockSpawningAndPan) {
    BuildPlay();
    SkipWalkIn();
    Step();
    bm->NextWave();
    Step();
    // Let the dog's walk-on end so the wave runs.
    Step(1, 2.f);
    ASSERT_TRUE(bm->isRun);
    gm->SetPause(true);
    for (auto& b : bm->birds) EXPECT_TRUE(b->paused());
    float t = bm->timer, t2 = bm->timer2, camX = cameraObj->position().x;
    int started = bm->birdStarted;
    // Each bird is made ready to leave at once. A manager that ignored the pause would remove them
    // and start others, and after the pause three frames are enough to see new ones.
    for (Bird* b : LiveBirds()) b->onScreenTimer = 0, Park(b, {100, 0});
    Step(100);
    EXPECT_EQ(bm->timer, t);
    EXPECT_EQ(bm->timer2, t2);
    EXPECT_EQ(cameraObj->position().x, camX);
    EXPECT_EQ(bm->birdStarted, started);
    gm->SetPause(false);
    Step(3);
    EXPECT_GT(bm->birdStarted, started);
}

}  // namespace

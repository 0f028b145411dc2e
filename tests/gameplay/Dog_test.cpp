/*
 * Follows the dog through its timed states: the walk-in that releases the birds, the walk-on
 * between waves and the laugh that ends the game. Step moves its clock, while hits arrive by
 * message or by a real tap. Each state change is checked together with what it sets off: animation
 * flags, the manager's run, permission to shoot, and sounds. Frame lengths are chosen to land
 * exactly on a time limit or to jump across it.
 */
#include "gameplay/Dog.h"

#include <gtest/gtest.h>

#include "support/play_fixture.h"

using Status = Dog::AnimationStatus;

namespace {

class DogTest : public testing_support::PlayTest {};

TEST_F(DogTest, WalkInReleasesTheBirdsJustAfterTenSeconds) {
    BuildPlay();
    Step(1, 0.25f);
    EXPECT_EQ(dog->state(), Status::MOVE_1);
    EXPECT_TRUE(dog->anim->GetBool("move"));
    // What should hold at the first frame whose clock reaches the given time. The rows come in
    // pairs, the last frame of one state and the first of the next.
    struct Mark {
        float time;
        Status status;
        bool move, atack;
    };
    // Timer values after each 0.25 s frame; a threshold is passed when the
    // timer is above it.
    const Mark marks[] = {
        {3.5f, Status::MOVE_1, true, false},   {3.75f, Status::IDLE_1, false, false},
        {4.5f, Status::IDLE_1, false, false},  {4.75f, Status::MOVE_2, true, false},
        {6.5f, Status::MOVE_2, true, false},   {6.75f, Status::IDLE_2, false, false},
        {8.5f, Status::IDLE_2, false, false},  {8.75f, Status::ATACK_W8, false, true},
        {10.f, Status::ATACK_W8, false, true}, {10.25f, Status::ATACK, false, true}};
    float startX = -9;
    for (const Mark& m : marks) {
        // Frames of 0.25 s are exact in binary, so the clock lands on limits such as 3.5, where
        // the old state must still hold.
        ASSERT_TRUE(StepUntil([&] { return dog->time() >= m.time; }, 100, 0.25f));
        SCOPED_TRACE("t = " + std::to_string(dog->time()));
        EXPECT_EQ(dog->state(), m.status);
        EXPECT_EQ(dog->anim->GetBool("move"), m.move);
        EXPECT_EQ(dog->anim->GetBool("atack"), m.atack);
        bool released = m.status == Status::ATACK;
        EXPECT_EQ(bm->isRun, released);
        EXPECT_EQ(shots->canShoot(), released);
    }
    // A frame walks before it tests the clock: the frames ending at 0.25 ..
    // 3.75 and at 5.0 .. 6.75 walk, 5.75 s at 1.5 units per second.
    EXPECT_NEAR(dog->gameObject().position().x, startX + 1.5f * 5.75f, 1e-4);
    EXPECT_EQ(PlaysOf("bark"), 1);
}

TEST_F(DogTest, PauseTimeIsNotCounted) {
    BuildPlay();
    Step(1, 0.25f);
    Step(19, 0.25f);  // 5 s
    gm->SetPause(true);
    EXPECT_FALSE(dog->anim->enabled());
    // These 10 s would finish the walk-in if they counted.
    Step(40, 0.25f);
    EXPECT_EQ(dog->time(), 5.f);
    gm->SetPause(false);
    // Brings the clock to exactly 10 s, which is not yet above the limit; the next frame releases
    // the birds.
    Step(20, 0.25f);
    EXPECT_EQ(dog->state(), Status::ATACK_W8);
    EXPECT_FALSE(bm->isRun);
    Step(1, 0.25f);
    EXPECT_TRUE(bm->isRun);
}

TEST_F(DogTest, OneLongFramePassesSeveralStops) {
    BuildPlay();
    Step(1, 3.4f);
    ASSERT_EQ(dog->state(), Status::MOVE_1);
    // The clock goes from 3.4 to 4.6 and passes the stops at 3.5 and 4.5 in one frame, so IDLE_1
    // is entered and left within it.
    Step(1, 1.2f);
    EXPECT_EQ(dog->state(), Status::MOVE_2);
    EXPECT_TRUE(dog->anim->GetBool("move"));
    // Both frames began in a walking state and a frame walks before it tests the clock, so the
    // full 4.6 s count: 6.9 units.
    EXPECT_NEAR(dog->gameObject().position().x, -9 + 1.5f * 4.6f, 1e-4);
    Step(1, 20.f);
    EXPECT_EQ(dog->state(), Status::ATACK) << "the whole rest of the walk-in in one frame";
    EXPECT_TRUE(bm->isRun);
    EXPECT_EQ(PlaysOf("bark"), 1);
}

TEST_F(DogTest, ShotsDuringTheWalkInTheAttackOrAfterAWonWaveDoNothing) {
    BuildPlay();
    Step(1, 2.f);
    dog->gameObject().SendMessage("Hit");
    EXPECT_EQ(dog->state(), Status::MOVE_1);
    SkipWalkIn();
    dog->gameObject().SendMessage("Hit");
    EXPECT_EQ(dog->state(), Status::ATACK);
    // A won wave leaves the dog in the same state as the attack, so hits are still ignored.
    dog->EndWave();
    dog->gameObject().SendMessage("Hit");
    EXPECT_EQ(dog->state(), Status::ATACK);
    EXPECT_EQ(PlaysOf("pain"), 0);
    EXPECT_FALSE(dog->anim->GetBool("hit"));
}

TEST_F(DogTest, ShotDuringTheWalkOnStartsTheWaveWithThePainSound) {
    BuildPlay();
    SkipWalkIn();
    bm->SetRun(false);
    bm->NextWave();
    ASSERT_EQ(dog->state(), Status::MOVE_BACK);
    EXPECT_FALSE(dog->anim->GetBool("atack"));
    // Half a second into the 2 s walk-on, so the shot really cuts it short.
    Step(30);
    int barks = PlaysOf("bark");
    shots->SetCanShot(true);
    // A real tap at the dog's position tests the path through the shooting code, not just the
    // dog's handler; shooting must be allowed first.
    TapWorld(dog->gameObject().position());
    Step();
    EXPECT_EQ(dog->state(), Status::ATACK_BACK);
    EXPECT_TRUE(bm->isRun);
    EXPECT_EQ(PlaysOf("pain"), 1);
    EXPECT_TRUE(dog->anim->GetBool("atack"));
    // Runs well past the 2 s at which the bark would have come.
    Step(200);
    EXPECT_EQ(PlaysOf("bark"), barks) << "no bark after a cut-short walk-on";
}

TEST_F(DogTest, WalkOnEndsAfterTwoSecondsWithABark) {
    BuildPlay();
    SkipWalkIn();
    bm->SetRun(false);
    float x = dog->gameObject().position().x;
    bm->NextWave();
    Step(1, 1.f);
    EXPECT_EQ(dog->state(), Status::MOVE_BACK);
    EXPECT_FALSE(bm->isRun);
    // The limit of 2 s is passed within this frame, yet the whole frame is walked: 1.5 x 2.25 =
    // 3.375 units.
    Step(1, 1.25f);
    EXPECT_EQ(dog->state(), Status::ATACK_BACK);
    EXPECT_TRUE(bm->isRun);
    // One bark from the walk-in and one from this walk-on.
    EXPECT_EQ(PlaysOf("bark"), 2);
    EXPECT_NEAR(dog->gameObject().position().x, x + 1.5f * 2.25f, 1e-4);
}

TEST_F(DogTest, ShotsDuringTheLaughCryOutOnceAndTheEndStillComesAtThreeSeconds) {
    BuildPlay();
    SkipWalkIn();
    dog->GameOver();
    EXPECT_TRUE(dog->anim->GetBool("haha"));
    // Hits at 0.5, 1, 1.5 and 2 s. If any of them restarted the laugh, the game would not end at 3
    // s as checked below.
    for (int i = 0; i < 4; ++i) {
        Step(1, 0.5f);
        dog->gameObject().SendMessage("Hit");
    }
    EXPECT_EQ(PlaysOf("pain"), 1);
    EXPECT_TRUE(dog->anim->GetBool("hit"));
    EXPECT_FALSE(gm->isGameEnd);
    Step(1, 0.9f);  // 2.9 s
    EXPECT_FALSE(gm->isGameEnd);
    Step(1, 0.2f);
    EXPECT_TRUE(gm->isGameEnd);
    EXPECT_EQ(dog->state(), Status::NONE);
    Step(300);
    // The stored total equals this single play; a second game over during the extra 5 s would have
    // added the time again.
    EXPECT_EQ(GamePrefs::GetAllGameTime(), gm->playTime()) << "the game over comes once";
}

}  // namespace

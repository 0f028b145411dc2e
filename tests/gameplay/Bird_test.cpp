/*
 * Drives one live bird at a time through a complete play built by the fixture and checks its
 * flight area, entry, hit, fall, steering, departure, pause and fear. Most tests get their bird
 * from OneBird, which builds the play, skips the walk-in and runs one frame. They then write the
 * bird's public fields or Park it at a chosen spot, advance time with Step and read back the bird,
 * the manager and the HUD. Step without a length runs frames of 1/60 s, so distances and timers
 * can be predicted exactly.
 */
#include "gameplay/Bird.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/play_fixture.h"

using engine::Vec2;
using engine::Vec3;

namespace {

// Area with the fixture's camera at the origin.
constexpr float kRight = 5.f * 1280.f / 720.f - 0.5f;
// kRight works out at 8.889 - 0.5 = 8.389, so the area spans about -8.389 to 8.389 while the
// camera stands at x = 0.
constexpr float kLeft = -kRight;
constexpr float kTop = 4.5f, kBottom = -1.5f;

class BirdTest : public testing_support::PlayTest {
  protected:
    // A started bird of a running play.
    Bird* OneBird() {
        // The order matters: the walk-in must be over before birds are released, and the following
        // frame brings them into play. The check below does not end the test, since this function
        // returns a value, so callers must test the result for null.
        BuildPlay();
        SkipWalkIn();
        Step();
        auto live = LiveBirds();
        EXPECT_FALSE(live.empty());
        return live.empty() ? nullptr : live[0];
    }
};

TEST_F(BirdTest, FlightAreaComesFromTheCameraAndFollowsItsPan) {
    Bird* b = OneBird();
    ASSERT_NE(b, nullptr);
    EXPECT_NEAR(b->boundsLeft(), kLeft, 1e-4);
    EXPECT_NEAR(b->boundsRight(), kRight, 1e-4);
    EXPECT_NEAR(b->boundsTop(), kTop, 1e-4);
    EXPECT_NEAR(b->boundsBottom(), kBottom, 1e-4);

    cameraObj->Translate({4, 0, 0});
    Step();
    EXPECT_NEAR(b->boundsLeft(), kLeft + 4, 1e-4);
    EXPECT_NEAR(b->boundsRight(), kRight + 4, 1e-4);
}

TEST_F(BirdTest, EntersFromJustOutsideAnEdge) {
    BuildPlay();
    SkipWalkIn();
    Step();
    int sides = 0;
    for (Bird* b : LiveBirds()) {
        Vec3 p = b->gameObject().position();
        // One frame of flight at most 4.6 units per second from its entry point.
        bool top = std::fabs(p.y - (kTop + 1)) < 0.1f,
             bottom = std::fabs(p.y - (kBottom - 1)) < 0.1f;
        // At 4.6 units per second a frame of 1/60 s covers 0.077 units, which stays within the 0.1
        // tolerance.
        bool left = std::fabs(p.x - (kLeft - 1)) < 0.1f,
             right = std::fabs(p.x - (kRight + 1)) < 0.1f;
        EXPECT_TRUE(top || bottom || left || right) << p.x << ", " << p.y;
        // Adds up matches, not different edges: two birds entering over the same edge already give
        // 2.
        sides += top + bottom + left + right;
    }
    EXPECT_GE(sides, 2);
}

TEST_F(BirdTest, HitScoresOnceAndASecondHitIsRefused) {
    Bird* b = OneBird();
    ASSERT_NE(b, nullptr);
    // No frame runs between this reading and the comparison, so the clock can be compared exactly.
    float clock = bm->timer;
    EXPECT_TRUE(b->Hit());
    EXPECT_FALSE(b->Hit());
    EXPECT_EQ(bm->killedBirds, 1);
    EXPECT_EQ(bm->allKilledBirds, 1);
    EXPECT_EQ(bm->score, b->points);
    EXPECT_EQ(bm->timer, clock) << "only the time-for-birds countdown grows with hits";
    EXPECT_TRUE(b->gameObject().GetComponent<engine::Animator>()->GetBool("Hit"));
    EXPECT_EQ(hud->center1Lab->text, std::to_string(b->points));
}

TEST_F(BirdTest, HitBirdHangsThenFallsNoseDownAndIsRemoved) {
    Bird* b = OneBird();
    ASSERT_NE(b, nullptr);
    Park(b, {1, 2});
    int effects = 0;
    ASSERT_TRUE(b->Hit());
    // The bird is destroyed later in this test, so its removal is watched through a Ref, which can
    // still be asked once the object is gone.
    engine::Ref<engine::Object> obj = &b->gameObject();
    for (engine::Object* r : engine().roots()) effects += r->name() == "hitFx(Clone)";
    EXPECT_EQ(effects, 1);

    Step(10, 0.0625f);  // 0.625 s
    EXPECT_EQ(b->gameObject().position(), (Vec3{1, 2, 0})) << "hangs";
    Step(1, 0.0625f);  // 0.6875 s: not yet below zero
    EXPECT_EQ(b->gameObject().position(), (Vec3{1, 2, 0}));
    Step(1, 0.0625f);  // 0.75 s: falling
    EXPECT_NEAR(b->gameObject().position().y, 2 - 3 * 0.0625f, 1e-5);
    // Adding 360 before the remainder brings a negative angle into range, so -90 and 270 both pass
    // as nose down.
    EXPECT_NEAR(std::fmod(b->gameObject().rotation() + 360.f, 360.f), 270.f, 1e-3);
    // Eight more frames make nine of falling: 9 x 3 x 0.0625 = 1.6875 units, from y = 2 down to
    // 0.3125.
    Step(8, 0.0625f);
    EXPECT_NEAR(b->gameObject().position().y, 2 - 9 * 3 * 0.0625f, 1e-4);
    EXPECT_FLOAT_EQ(b->gameObject().position().x, 1.f);

    // Removed once below boundBottom - 3 = -4.5.
    ASSERT_TRUE(StepUntil([&] { return obj.gone(); }, 200, 0.0625f));
    // The manager's list must have let go of the bird as well, leaving no entry that refers to a
    // removed object.
    EXPECT_EQ(std::count_if(bm->birds.begin(), bm->birds.end(), [](auto& r) { return r.gone(); }),
              0);
}

TEST_F(BirdTest, TimeForBirdsHitAddsHalfASecond) {
    StoreMode(GameMode::TIME_FOR_BIRDS);
    Bird* b = OneBird();
    ASSERT_NE(b, nullptr);
    float clock = bm->timer;
    b->Hit();
    EXPECT_NEAR(bm->timer, clock + 0.5f, 1e-5);
    // The second hit is refused, so it must not add another half second.
    b->Hit();
    EXPECT_NEAR(bm->timer, clock + 0.5f, 1e-5);
}

TEST_F(BirdTest, BirdAboveTheAreaHeadingUpTurnsDown) {
    Bird* b = OneBird();
    ASSERT_NE(b, nullptr);
    Park(b, {0, kTop + 1});
    // Both the wanted heading and the current one point up, so a downward result can only come
    // from the bird's own turn at the edge.
    b->directionEnd = {0, 1};
    b->direction = {0, 1};
    Step();
    EXPECT_LE(b->directionEnd.y, 0.f);
    EXPECT_NEAR(b->directionEnd.Length(), 1.f, 1e-4);
}

TEST_F(BirdTest, BirdRightOfTheAreaHeadingRightTurnsLeft) {
    Bird* b = OneBird();
    ASSERT_NE(b, nullptr);
    Park(b, {kRight + 0.5f, 1});
    b->directionEnd = {1, 0};
    Step();
    EXPECT_LE(b->directionEnd.x, 0.f);
}

TEST_F(BirdTest, WavesBirdStopsTurningAfterItsTimeAndLeavesOneUnitOut) {
    Bird* b = OneBird();
    ASSERT_NE(b, nullptr);
    ASSERT_FLOAT_EQ(b->onScreenTimer, 7.f - 1.f / 60.f);
    engine::Ref<engine::Object> obj = &b->gameObject();
    // 420 frames are 7 s, and OneBird has already used one frame, so the timer ends at or below
    // zero.
    Step(420);  // past its 7 seconds
    ASSERT_LE(b->onScreenTimer, 0.f);
    Vec2 dir = b->direction;
    float rot = b->gameObject().rotation();
    Vec3 last = b->gameObject().position();
    for (int i = 0; i < 3000 && !obj.gone(); ++i) {
        // Saved before the frame runs, because neither the bird nor its position may be read once
        // the object is gone.
        last = b->gameObject().position();
        Step();
        if (obj.gone()) break;
        EXPECT_EQ(b->direction, dir);
        EXPECT_EQ(b->gameObject().rotation(), rot);
    }
    ASSERT_TRUE(obj.gone());
    // Its last position before removal: at most one frame's flight from one unit outside.
    Vec3 p = last;
    bool outside = p.x > kRight + 1 - 0.1f || p.x < kLeft - 1 + 0.1f || p.y > kTop + 1 - 0.1f ||
                   p.y < kBottom - 1 + 0.1f;
    EXPECT_TRUE(outside) << p.x << ", " << p.y;
}

TEST_F(BirdTest, PauseFreezesMovementTimersAndAnimation) {
    Bird* b = OneBird();
    ASSERT_NE(b, nullptr);
    // The hit comes first so that the hang countdown is also running when the pause begins.
    b->Hit();
    Step(3);
    gm->SetPause(true);
    EXPECT_TRUE(b->paused());
    EXPECT_FALSE(b->gameObject().GetComponent<engine::Animator>()->enabled());
    Vec3 p = b->gameObject().position();
    float hang = b->hitTimeLeft(), onScreen = b->onScreenTimer;
    // 100 frames are about 1.67 s, longer than the hang, so a bird that ignored the pause would
    // have started to fall.
    Step(100);
    EXPECT_EQ(b->gameObject().position(), p);
    EXPECT_EQ(b->hitTimeLeft(), hang);
    EXPECT_EQ(b->onScreenTimer, onScreen);
    gm->SetPause(false);
    EXPECT_TRUE(b->gameObject().GetComponent<engine::Animator>()->enabled());
    Step();
    EXPECT_LT(b->hitTimeLeft(), hang);
}

TEST_F(BirdTest, FearfulBirdTurnsAwayAndSpeedsUpForOneSecond) {
    Bird* b = OneBird();
    ASSERT_NE(b, nullptr);
    b->fear = true;
    Park(b, {2, 2});
    b->ShootHear({1, 2, 0});
    EXPECT_EQ(b->directionEnd, (Vec2{1, 0})) << "away from the shot, not normalised";
    EXPECT_EQ(b->acceleration, 1.f);
    Step(1, 0.25f);
    EXPECT_NEAR(b->acceleration, 0.75f, 1e-6);
    // 1.25 s pass with 0.75 left, so the value has to stop at 0 and not run on to -0.5.
    Step(5, 0.25f);
    EXPECT_EQ(b->acceleration, 0.f);

    // Wave 1 keeps two birds in the air, so there is a second one to serve as the bird without
    // fear.
    Bird* calm = LiveBirds()[1];
    Vec2 before = calm->directionEnd;
    calm->fear = false;
    calm->ShootHear({0, 0, 0});
    EXPECT_EQ(calm->acceleration, 0.f);
    EXPECT_EQ(calm->directionEnd, before);
}

TEST_F(BirdTest, FearfulBirdFlyingOffSpeedsUpButKeepsItsCourse) {
    Bird* b = OneBird();
    ASSERT_NE(b, nullptr);
    b->fear = true;
    // An expired timer puts the bird on its way out, where a shot may change its speed but not its
    // course.
    b->onScreenTimer = 0;
    Park(b, {0, 1});
    Step();
    Vec2 dir = b->direction;
    Vec3 p0 = b->gameObject().position();
    Step(1, 0.1f);
    // Both measured frames last 0.1 s, so the ratio of the two distances is the ratio of the
    // speeds.
    float plain = (b->gameObject().position() - p0).xy().Length();
    b->ShootHear({-1, 1, 0});
    Vec3 p1 = b->gameObject().position();
    Step(1, 0.1f);
    float scared = (b->gameObject().position() - p1).xy().Length();
    EXPECT_EQ(b->direction, dir);
    EXPECT_NEAR(scared / plain, 1.5f, 1e-3);
}

TEST_F(BirdTest, CallsNowAndThen) {
    BuildPlay();
    SkipWalkIn();
    // The three sounds are added together because the test does not care which one a bird uses.
    // Subtracting this count leaves out anything played before the 30 s.
    int before = PlaysOf("bird0") + PlaysOf("bird1") + PlaysOf("bird2");
    Step(600, 0.05f);  // 30 s: each bird calls every 3 to 8 seconds
    int calls = PlaysOf("bird0") + PlaysOf("bird1") + PlaysOf("bird2") - before;
    EXPECT_GE(calls, 4);
}

}  // namespace

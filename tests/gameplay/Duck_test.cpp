/*
 * Checks a duck's flight from launch to removal, and the launcher that sends ducks up. The fixture
 * builds a small scene by hand and clones ducks from one template; the tests step the engine by
 * chosen frame times and compare positions with distances worked out in advance. A duck climbs
 * past the top limit and is removed, or, once hit, hangs, falls and is removed below the area. The
 * launcher tests extend the same scene and watch its countdown and the actor layer's children.
 */
#include "gameplay/Duck.h"

#include <gtest/gtest.h>

#include <cmath>

#include "displays/GameHUD.h"
#include "gameplay/BirdsManager.h"
#include "gameplay/DuckLauncher.h"
#include "gameplay/GM_Game.h"
#include "model/GamePrefs.h"
#include "support/harness.h"

using engine::Object;
using engine::Ref;
using engine::Vec2;
using engine::Vec3;

namespace {

// Camera at the origin, size 5, 1280 x 720: flight area x in [-8.39, 8.39],
// y from -1.5 (bottom) to 4.5 (top).
constexpr float kHalfWidth = 5.f * 1280.f / 720.f;
// Half a unit is kept free at each side: 5 * 1280 / 720 is about 8.89, so the area ends at about
// 8.39.
constexpr float kLeft = -kHalfWidth + 0.5f, kRight = kHalfWidth - 0.5f;
constexpr float kTop = 4.5f, kBottom = -1.5f;

// Wires director, HUD and controller to one another by hand, so a hit can be followed from the
// duck to the score label without building a full play.
class DuckTest : public testing_support::EngineTest {
  protected:
    DuckTest() {
        // A fixed seed repeats the same random draws on each run, which the tests that wait for
        // both flight directions or for a delay within bounds rely on.
        engine().random().Seed(77);
        cameraObj = engine().CreateObject("MainCamera");
        camera = cameraObj->AddComponent<engine::Camera>();

        // The wave director's own hooks stay out of it: it only holds counters.
        Object* holder = engine().CreateObject("holder");
        holder->SetActive(false);
        bm = engine().CreateObject("BirdsManager", holder)->AddComponent<BirdsManager>();

        h.prefs->SetInt(GamePrefs::GAME_MODE_PREFS, static_cast<int>(GameMode::WAVES));
        hud = engine().CreateObject("GameHUD")->AddComponent<GameHUD>();
        // The loop goes over the addresses of the HUD's label fields, so assigning through slot
        // fills the fields themselves.
        for (auto* slot :
             {&hud->leftLab, &hud->center1Lab, &hud->center2Lab, &hud->rightLab, &hud->waveLab})
            *slot = engine().CreateObject("label")->AddComponent<engine::Label>();

        Object* gmObj = engine().CreateObject("_GM");
        gm = gmObj->AddComponent<GM_Game>();
        // The tests need the controller for its flags and its links to the director and HUD, not
        // for a running play.
        gm->setEnabled(false);
        gm->bm = bm;
        gm->gameHud = hud;
        hud->gm = gm;

        actorLayer = engine().CreateObject("ActorLayer");
        // The depth of 2 differs from the default 0, so a duck that ignored its layer would show
        // up in the z check.
        actorLayer->setPosition({0, 0, 2});

        effect = engine().CreateTemplate("hitEffect");
        duckTpl = engine().CreateTemplate("duck");
        duckTpl->setTag("DamageActor");
        duckTpl->AddComponent<engine::SpriteRenderer>();
        duckTpl->AddComponent<engine::Animator>();
        duckTpl->AddComponent<Duck>()->hitBirdEfect = effect;
    }

    // A duck flies from its first frame: start, then one step of its course.
    Duck* Launch() {
        // Cloned under the actor layer, where the launcher's ducks also go. The step that follows
        // lasts 1/60 s, so the returned duck is already 0.04 units along its course.
        Object* o = engine().Clone(*duckTpl, actorLayer, false);
        Step();
        return o->GetComponent<Duck>();
    }

    Object* cameraObj = nullptr;
    engine::Camera* camera = nullptr;
    BirdsManager* bm = nullptr;
    GameHUD* hud = nullptr;
    GM_Game* gm = nullptr;
    Object* actorLayer = nullptr;
    Object* effect = nullptr;
    Object* duckTpl = nullptr;
};

TEST_F(DuckTest, RisesFromBelowTheAreaTowardsTheMiddle) {
    // Two up for one across: normalized, this is about (0.447, 0.894), so a frame moves a duck
    // 0.018 sideways and 0.036 up.
    const Vec2 upLeft = Vec2{-1, 2}.Normalized(), upRight = Vec2{1, 2}.Normalized();
    int left = 0, right = 0;
    // Start positions are random, so several launches are needed before both halves of the area
    // have been seen; the counts at the end prove that both were.
    for (int i = 0; i < 24; ++i) {
        SCOPED_TRACE(i);
        Duck* d = Launch();
        const Object& o = d->gameObject();
        const Vec3 p = o.position();
        // One frame's step has been taken since it was placed at the bottom.
        const float startX = p.x - d->direction.x * 0.04f;
        EXPECT_GE(startX, kLeft - 1e-4f);
        EXPECT_LE(startX, kRight + 1e-4f);
        // The start lies one unit under the bottom edge, at -1.5 - 1 = -2.5, so the duck enters
        // the area from out of sight.
        EXPECT_NEAR(p.y - d->direction.y * 0.04f, kBottom - 1, 1e-4f);
        EXPECT_EQ(p.z, 2.f) << "flies in its layer's depth";
        // The side of the start decides the course: right of the middle it flies left and is
        // mirrored by a negative x scale, otherwise it flies right unmirrored.
        if (startX > 0) {
            ++right;
            EXPECT_EQ(d->direction, upLeft);
            EXPECT_EQ(o.localScale(), Vec3(-1, 1, 1));
        } else {
            ++left;
            EXPECT_EQ(d->direction, upRight);
            EXPECT_EQ(o.localScale(), Vec3(1, 1, 1));
        }
        engine().Destroy(&d->gameObject());
    }
    EXPECT_GT(left, 0);
    EXPECT_GT(right, 0);
}

TEST_F(DuckTest, ClimbsAsFastAtEveryFrameRate) {
    // 0.04 units per 1/60 s: 2.4 units a second along its course.
    const float climbPerSecond = 2.4f * Vec2{1, 2}.Normalized().y;
    for (int fps : {30, 60, 144}) {
        SCOPED_TRACE(fps);
        Duck* d = Launch();
        const float before = d->gameObject().position().y;
        // As many steps as the frame rate make one second in each case, so the climb has to be
        // about 2.4 * 0.894 = 2.15 units at 30, 60 and 144 alike.
        Step(fps, 1.f / float(fps));
        EXPECT_NEAR(d->gameObject().position().y - before, climbPerSecond, 1e-3f);
        engine().Destroy(&d->gameObject());
    }
}

TEST_F(DuckTest, TiltsAlongItsCourseAndLevelsWhenItFalls) {
    // For a course of two up and one across this is about 63.4 degrees.
    const float course = std::atan2(2.f, 1.f) * 180.f / 3.14159265f;  // above the horizontal
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        Duck* d = Launch();
        const Object& o = d->gameObject();
        // Mirrored to face left, it turns the other way to raise its head.
        EXPECT_NEAR(o.rotation(), d->direction.x > 0 ? course : -course, 1e-3f);
        engine().Destroy(&d->gameObject());
    }
    Duck* d = Launch();
    d->Hit();
    // One second, longer than the hang after a hit, so the duck is already falling when its
    // rotation is read.
    Step(60);
    EXPECT_EQ(d->gameObject().rotation(), 0.f) << "a falling duck drops level";
}

TEST_F(DuckTest, LeavesOnceThreeUnitsAboveTheTop) {
    // The Ref reports when the duck has been destroyed, where a plain pointer would dangle. The
    // lambda therefore reads the height only while the duck is there and keeps the last one.
    Ref<Duck> d = Launch();
    float lastY = 0;
    ASSERT_TRUE(StepUntil(
        [&] {
            if (d) lastY = d->gameObject().position().y;
            return d.gone();
        },
        1000));
    // Its last frame started inside the limit and took it past.
    const float rise = Vec2{1, 2}.Normalized().y * 0.04f;
    // The limit is 4.5 + 3 = 7.5. From -2.5 that is 10 units at 0.036 a frame, about 280 frames,
    // well inside the 1000 allowed.
    EXPECT_LE(lastY, kTop + 3);
    EXPECT_GT(lastY + rise, kTop + 3);
    EXPECT_EQ(bm->score, 0);
}

TEST_F(DuckTest, ShotScoresOnceWithoutAKill) {
    Duck* d = Launch();
    // Non-zero counters show that a hit leaves them as they are instead of resetting them; the
    // score rises by 150, from 100 to 250.
    bm->killedBirds = 2;
    bm->allKilledBirds = 5;
    bm->score = 100;
    d->gameObject().SendMessage("Hit", Vec3{1, 1, 0});
    EXPECT_TRUE(d->isHit);
    EXPECT_EQ(bm->score, 250);
    EXPECT_EQ(bm->killedBirds, 2);
    EXPECT_EQ(bm->allKilledBirds, 5);
    EXPECT_EQ(hud->center1Lab->text, "250") << "the HUD is refreshed";
    EXPECT_TRUE(d->gameObject().GetComponent<engine::Animator>()->GetBool("Hit"));

    Object* fx = engine().Find("hitEffect(Clone)");
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(fx->position(), d->gameObject().position());

    // The hit is repeated both as a message and as a direct call, since either route could score
    // again.
    d->gameObject().SendMessage("Hit", Vec3{1, 1, 0});
    d->Hit();
    d->gameObject().SendMessage("ShootHear", Vec3{0, 0, 0});
    EXPECT_EQ(bm->score, 250) << "a second hit scores nothing";
    EXPECT_EQ(log.CountErrors(), 0) << "both messages are the duck's";
}

TEST_F(DuckTest, HitDuckHangsThenFallsAndGoesBelowTheArea) {
    Ref<Duck> d = Launch();
    // A tilt that is neither level nor on course makes the return to 0 at the start of the fall
    // visible.
    d->gameObject().setRotation(30);
    d->Hit();
    const Vec3 at = d->gameObject().position();
    Step(8, 0.08f);  // 0.64 s: still hanging
    EXPECT_EQ(d->gameObject().position(), at);
    EXPECT_FALSE(d->gameObject().GetComponent<engine::Animator>()->GetBool("Fall"));
    Step(1, 0.08f);  // 0.72 s: falling this frame
    // The fall runs at 3 units a second, so the first falling frame of 0.08 s drops the duck by
    // 0.24.
    EXPECT_NEAR(d->gameObject().position().y, at.y - 3 * 0.08f, 1e-4f);
    EXPECT_EQ(d->gameObject().position().x, at.x);
    EXPECT_EQ(d->gameObject().rotation(), 0.f);
    EXPECT_TRUE(d->gameObject().GetComponent<engine::Animator>()->GetBool("Fall"));
    float lastY = at.y;
    ASSERT_TRUE(StepUntil(
        [&] {
            if (d) lastY = d->gameObject().position().y;
            return d.gone();
        },
        400, 0.08f));
    EXPECT_GE(lastY, kBottom - 3);
    // The bottom limit is -1.5 - 3 = -4.5: the last height seen is still within it, and one more
    // step of 0.24 would cross it.
    EXPECT_LT(lastY - 3 * 0.08f, kBottom - 3);
}

TEST_F(DuckTest, GamePauseDoesNotStopItButItsOwnPauseDoes) {
    Duck* d = Launch();
    // Both pause flags are set, so neither the controller's nor the director's can be what holds a
    // duck.
    gm->isPause = true;
    bm->isPause = true;
    Vec3 p = d->gameObject().position();
    Step(5);
    EXPECT_GT(d->gameObject().position().y, p.y);

    auto* anim = d->gameObject().GetComponent<engine::Animator>();
    d->SetPause(true);
    EXPECT_FALSE(anim->enabled());
    p = d->gameObject().position();
    Step(5);
    EXPECT_EQ(d->gameObject().position(), p);
    d->SetPause(false);
    EXPECT_TRUE(anim->enabled());
    Step();
    EXPECT_GT(d->gameObject().position().y, p.y);
}

TEST_F(DuckTest, AreaFollowsTheCameraPan) {
    Ref<Duck> d = Launch();
    // The camera moves after the launch, so a limit worked out once at the start would stay at 7.5
    // instead of rising to 9.5.
    cameraObj->setPosition({1, 2, 0});  // the pan moves x; the new top comes with it
    float lastY = 0;
    ASSERT_TRUE(StepUntil(
        [&] {
            if (d) lastY = d->gameObject().position().y;
            return d.gone();
        },
        1000));
    EXPECT_GT(lastY, kTop + 2 + 3 - 0.04f) << "the top limit moved up with the camera";
}

// ---- where ducks come from ------------------------------------------------

class DuckLauncherTest : public DuckTest {
  protected:
    DuckLauncherTest() {
        launcher = engine().CreateObject("DuckLauncher")->AddComponent<DuckLauncher>();
        // The launcher gets the Duck component of the template, and its clones land in the layer
        // that LiveDucks counts.
        launcher->duck = duckTpl->GetComponent<Duck>();
        launcher->actorLayer = actorLayer;
        bm->isRun = true;
    }
    int LiveDucks() const {
        int n = 0;
        // A destroyed duck can still be listed among the children until its removal is carried
        // out, so those marked for it are left out.
        for (Object* c : actorLayer->children())
            if (!c->pendingDestroy() && c->GetComponent<Duck>()) ++n;
        return n;
    }
    // Seconds of running until the launcher has a duck in the air.
    float SecondsToNextDuck(float limit) {
        // Time is counted in steps of 0.1 s. If no duck comes, the result is about the limit,
        // which lies above the upper bounds the callers check.
        float t = 0;
        while (!launcher->liveDuck() && t < limit) {
            Step(1, 0.1f);
            t += 0.1f;
        }
        return t;
    }
    DuckLauncher* launcher = nullptr;
};

TEST_F(DuckLauncherTest, FirstDuckAfterEightToFourteenSecondsOfRunning) {
    const float t = SecondsToNextDuck(30);
    // The margins allow for the 0.1 s steps: a wait that ends between two steps is noticed at the
    // later one.
    EXPECT_GE(t, 8.f - 0.05f);
    EXPECT_LE(t, 14.f + 0.15f);
    ASSERT_EQ(LiveDucks(), 1);
    EXPECT_EQ(launcher->liveDuck()->gameObject().parent(), actorLayer);
}

TEST_F(DuckLauncherTest, ClockStopsWhileTheDirectorIsNotRunning) {
    // Each case departs from the running state in one flag, so each is shown to stop the clock
    // alone.
    const struct {
        const char* name;
        bool run, pause, end;
    } cases[] = {
        {"not running", false, false, false},
        {"paused", true, true, false},
        {"play over", true, false, true},
    };
    Step();  // start
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bm->isRun = c.run;
        bm->isPause = c.pause;
        gm->isGameEnd = c.end;
        const float left = launcher->timeLeft();
        // Thirty seconds, more than the longest first wait of 14, so a clock that kept running
        // would have launched a duck.
        Step(300, 0.1f);
        EXPECT_EQ(launcher->timeLeft(), left);
        EXPECT_EQ(LiveDucks(), 0);
    }
    bm->isRun = true;
    bm->isPause = false;
    gm->isGameEnd = false;
    EXPECT_LE(SecondsToNextDuck(30), 14.2f);
}

TEST_F(DuckLauncherTest, OneDuckAtATimeThenTwelveToTwentySecondsAfterItHasGone) {
    SecondsToNextDuck(30);
    Duck* first = launcher->liveDuck();
    ASSERT_NE(first, nullptr);
    first->SetPause(true);  // keeps it in the air
    // Forty seconds exceed the longest gap of 20, so a launcher that did not wait for the first
    // duck would have sent another.
    Step(400, 0.1f);
    EXPECT_EQ(LiveDucks(), 1);
    EXPECT_EQ(launcher->liveDuck(), first);

    engine().Destroy(&first->gameObject());
    // The launcher needs a frame to notice the loss. That 1/60 s is not part of the measured time,
    // and the lower margin of 0.05 covers it.
    Step();
    EXPECT_EQ(launcher->liveDuck(), nullptr);
    const float t = SecondsToNextDuck(40);
    EXPECT_GE(t, 12.f - 0.05f);
    EXPECT_LE(t, 20.f + 0.25f);
    EXPECT_EQ(LiveDucks(), 1);
}

}  // namespace

/*
 * Runs clouds and self-removing objects frame by frame and checks where they are and when they
 * disappear. A cloud takes its bounds from the camera, half a unit inside the view, drifts left
 * and returns beyond the right bound. Its first Step() places it and draws a speed, so tests that
 * need exact values overwrite position and speed after that frame. The removal tests hold objects
 * through Ref, which can still be asked about an object after it is destroyed.
 */
#include "effects/Cloud.h"

#include <gtest/gtest.h>

#include "support/harness.h"

using engine::Object;
using engine::Ref;
using engine::Vec3;

namespace {

class CloudTest : public testing_support::EngineTest {
  protected:
    // The window size sets the aspect and so the half width: 5 x 16 / 9 = 8.889, which puts the
    // side bounds at 8.389 either way.
    CloudTest() {
        engine().random().Seed(5);
        h.renderer->Resize(1920, 1080);
        cameraObj = engine().CreateObject("MainCamera");
        camera = cameraObj->AddComponent<engine::Camera>();
        camera->orthographicSize = 5;
    }
    // The camera is set before the first frame, which needs it to place the cloud. The depth of 3
    // lets tests see that placing keeps z.
    Cloud* MakeCloud() {
        Object* o = engine().CreateObject("cloud");
        o->setPosition({0, 0, 3});
        auto* c = o->AddComponent<Cloud>();
        c->camera = camera;
        return c;
    }
    // 5 x 1920 / 1080, half the view width.
    static constexpr float kHalf = 5.f * 1920.f / 1080.f;
    Object* cameraObj = nullptr;
    engine::Camera* camera = nullptr;
};

// Thirty clouds, each checked after its first frame, sample the random ranges. The top bound is 5
// - 0.5 = 4.5, and no cloud may start below 1.52.
TEST_F(CloudTest, StartsScatteredInsideTheSkyBandOfTheView) {
    for (int i = 0; i < 30; ++i) {
        SCOPED_TRACE(i);
        Cloud* c = MakeCloud();
        Step();
        EXPECT_NEAR(c->boundsLeft(), -8.389f, 1e-3f);
        EXPECT_NEAR(c->boundsRight(), 8.389f, 1e-3f);
        EXPECT_FLOAT_EQ(c->boundsTop(), 4.5f);
        const Vec3 p = c->gameObject().position();
        // One frame of drift has passed since the start placed it.
        EXPECT_GE(p.x, -8.8f - 0.01f);
        EXPECT_LE(p.x, 8.8f);
        EXPECT_GE(p.y, 1.52f);
        EXPECT_LE(p.y, 4.5f);
        EXPECT_EQ(p.z, 3.f);
        EXPECT_GE(c->speed, -0.25f);
        EXPECT_LE(c->speed, -0.05f);
    }
}

// The speed of 7 lies outside the drawn range, so it would show if Reset() kept the old value. The
// new x is the right bound plus 2: 8.389 + 2 = 10.389.
TEST_F(CloudTest, ResetPutsItJustBeyondTheRightEdgeWithANewSpeed) {
    Cloud* c = MakeCloud();
    Step();
    for (int i = 0; i < 20; ++i) {
        c->speed = 7;
        c->Reset();
        const Vec3 p = c->gameObject().position();
        EXPECT_NEAR(p.x, kHalf - 0.5f + 2, 1e-4f);
        EXPECT_NEAR(p.x, 10.389f, 1e-3f);
        EXPECT_GE(p.y, 1.52f);
        EXPECT_LE(p.y, 4.5f);
        EXPECT_EQ(p.z, 3.f);
        EXPECT_GE(c->speed, -0.25f);
        EXPECT_LE(c->speed, -0.05f);
    }
}

// At -0.05 units a second, 20 s move the cloud by exactly -1. With the time scale at 0 frames
// still run, but the cloud must stand still.
TEST_F(CloudTest, DriftsByScaledFrameTime) {
    Cloud* c = MakeCloud();
    Step();
    c->speed = -0.05f;
    c->gameObject().setPosition({0, 3, 3});
    Step(40, 0.5f);  // 20 s
    EXPECT_NEAR(c->gameObject().position().x, -1.f, 1e-4f);
    engine().setTimeScale(0);
    Step(10, 0.5f);
    EXPECT_NEAR(c->gameObject().position().x, -1.f, 1e-4f);
}

TEST_F(CloudTest, ComesBackFromTheRightOnlyWhenMoreThanTwoUnitsPastTheLeft) {
    camera->orthographicSize = 4.5f;  // half width exactly 8: left bound -7.5
    Cloud* c = MakeCloud();
    Step();
    c->speed = 0;  // hold it exactly where it is put
    const float edge = -9.5f;
    c->gameObject().setPosition({edge, 3, 3});
    Step();
    EXPECT_EQ(c->gameObject().position().x, edge);
    c->gameObject().setPosition({edge - 0.01f, 3, 3});
    Step();
    EXPECT_EQ(c->gameObject().position().x, 9.5f);
}

// The top bound follows the camera's height: 1 + 5 - 0.5 = 5.5. While paused the cloud keeps both
// its position and its old bounds, and the first frame after the pause catches up with the camera
// at 20.
TEST_F(CloudTest, BoundsFollowTheCameraButFreezeWhilePaused) {
    Cloud* c = MakeCloud();
    Step();
    cameraObj->setPosition({10, 1, -10});
    Step();
    EXPECT_NEAR(c->boundsLeft(), 10 - kHalf + 0.5f, 1e-4f);
    EXPECT_NEAR(c->boundsTop(), 5.5f, 1e-4f);

    c->SetPasue(true);
    const Vec3 p = c->gameObject().position();
    cameraObj->setPosition({20, 1, -10});
    Step(5);
    EXPECT_NEAR(c->boundsLeft(), 10 - kHalf + 0.5f, 1e-4f);
    EXPECT_EQ(c->gameObject().position(), p);

    c->SetPasue(false);
    Step();
    EXPECT_NEAR(c->boundsLeft(), 20 - kHalf + 0.5f, 1e-4f);
    EXPECT_NEAR(c->boundsRight(), 20 + kHalf - 0.5f, 1e-4f);
    EXPECT_NE(c->gameObject().position(), p);
}

// ---- self-removing objects -----------------------------------------------

using DestroyAfterTest = testing_support::EngineTest;

TEST_F(DestroyAfterTest, ZeroTimerGoesInItsFirstFrame) {
    Ref<Object> o = engine().CreateObject("fx");
    o->AddComponent<DestroyAfter>()->timer = 0;
    Step();
    EXPECT_TRUE(o.gone());
}

// The default of 0.5 s minus four frames of 0.125 s is exactly 0, without rounding, and the object
// goes only below 0. The fifth frame takes it there.
TEST_F(DestroyAfterTest, DefaultLivesUntilHalfASecondIsPast) {
    Ref<Object> o = engine().CreateObject("fx");
    o->AddComponent<DestroyAfter>();
    Step(4, 0.125f);  // exactly 0 left: not yet
    EXPECT_FALSE(o.gone());
    Step(1, 0.125f);
    EXPECT_TRUE(o.gone());
}

class DestroyAfterCameraTest : public testing_support::EngineTest {
  protected:
    DestroyAfterCameraTest() {
        cameraObj = engine().CreateObject("MainCamera");
        cameraObj->AddComponent<engine::Camera>();
    }
    Object* cameraObj = nullptr;
};

// The first frame runs with the camera at 0, where none of the objects is far enough behind to go,
// so the second position alone decides each case.
TEST_F(DestroyAfterCameraTest, GoesOnlyWhenTheCameraIsStrictlyMoreThanTheDistancePast) {
    const struct {
        float objectX, cameraX;
        bool gone;
    } cases[] = {
        {0, 15, false},                                        // exactly the distance
        {0, 15.01f, true}, {0, 0, false},    {0, -40, false},  // camera to the left
        {100, 114, false}, {100, 116, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.objectX) + " / " + std::to_string(c.cameraX));
        cameraObj->setPosition({0, 0, -10});
        Ref<Object> o = engine().CreateObject("tile");
        o->setPosition({c.objectX, 3, 0});
        o->AddComponent<DestroyAfterCamera>();
        Step();
        cameraObj->setPosition({c.cameraX, 0, -10});
        Step();
        EXPECT_EQ(o.gone(), c.gone);
        // Survivors are removed by hand so that they don't stay in the scene for the next case.
        // The reference tests false once its object is gone.
        if (o) engine().Destroy(o.get());
        Step();
    }
}

// The camera is 100 units past, far beyond the default distance, so only the disabled state keeps
// the object.
TEST_F(DestroyAfterCameraTest, DisabledOneStays) {
    Ref<Object> o = engine().CreateObject("tile");
    o->AddComponent<DestroyAfterCamera>()->setEnabled(false);
    cameraObj->setPosition({100, 0, -10});
    Step(3);
    EXPECT_FALSE(o.gone());
}

// The comparison is strict for a custom distance too: at exactly 2 the object stays, at 2.5 it
// goes.
TEST_F(DestroyAfterCameraTest, CustomDistance) {
    Ref<Object> o = engine().CreateObject("tile");
    o->AddComponent<DestroyAfterCamera>()->distance = 2;
    cameraObj->setPosition({2, 0, -10});
    Step(2);
    EXPECT_FALSE(o.gone());
    cameraObj->setPosition({2.5f, 0, -10});
    Step();
    EXPECT_TRUE(o.gone());
}

}  // namespace

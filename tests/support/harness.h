#pragma once
// A headless engine for tests: build a scene, step frames with a fixed frame
// time, tap the screen or the world, press back, set the clock, read the log.
#include <gtest/gtest.h>

#include <memory>

#include "engine/engine.h"
#include "platform/headless/headless.h"

namespace testing_support {

class EngineTest : public ::testing::Test {
  protected:
    EngineTest() { engine_ = std::make_unique<engine::Engine>(headless::MakePlatform(&h)); }
    ~EngineTest() override { engine_.reset(); }

    engine::Engine& engine() { return *engine_; }
    void Step(int frames = 1, float dt = 1.f / 60.f) {
        for (int i = 0; i < frames; ++i) engine_->Step(dt);
    }
    // Steps until the predicate holds or the budget of frames runs out.
    template <class P>
    bool StepUntil(P pred, int maxFrames, float dt = 1.f / 60.f) {
        for (int i = 0; i < maxFrames; ++i) {
            if (pred()) return true;
            engine_->Step(dt);
        }
        return pred();
    }
    void TapScreen(engine::Vec2 p) { h.input->Tap(p); }
    void TapWorld(engine::Vec3 w) {
        engine::Camera* cam = engine_->mainCamera();
        ASSERT_NE(cam, nullptr);
        h.input->Tap(cam->WorldToScreenPoint(w));
    }
    void PressBack() { h.input->Back(); }

    headless::Handles h{};
    engine::LogCapture log;
    std::unique_ptr<engine::Engine> engine_;
};

}  // namespace testing_support

#pragma once
// The game's real scenes, headless: open one, tap its controls by name, wait
// for the curtain to bring another.
#include <gtest/gtest.h>

#include <string>

#include "content/art.h"
#include "content/scenes.h"
#include "support/harness.h"

namespace testing_support {

class MenuTest : public EngineTest {
  protected:
    void SetUp() override {
        content::RegisterArt();
        content::RegisterScenes(engine());
    }
    // Opens a scene and lets its curtain open.
    void Open(const std::string& scene) {
        ASSERT_TRUE(engine().LoadSceneNow(scene));
        Step(40);
    }
    engine::Object* Obj(const std::string& name) {
        engine::Object* o = engine().Find(name);
        EXPECT_NE(o, nullptr) << "no object \"" << name << "\" in " << engine().sceneName();
        return o;
    }
    engine::Vec2 CentreOf(const std::string& name) {
        engine::Object* o = Obj(name);
        if (!o) return {};
        return engine::ScreenRectOf(*o->GetComponent<engine::RectTransform>()).Center();
    }
    // A real tap on the middle of the named control, and the frame that handles it.
    void Tap(const std::string& name) {
        TapScreen(CentreOf(name));
        Step();
    }
    bool ReachScene(const std::string& scene, int frames = 60) {
        return StepUntil([&] { return engine().sceneName() == scene; }, frames);
    }
    std::string Text(const std::string& name) {
        engine::Object* o = Obj(name);
        auto* l = o ? o->GetComponent<engine::Label>() : nullptr;
        return l ? l->text : "<no label>";
    }
    int Plays(const engine::AudioClip& clip) const {
        int n = 0;
        for (auto& [voice, name] : h.audio->playLog) n += clip && name == clip->name;
        return n;
    }
};

}  // namespace testing_support

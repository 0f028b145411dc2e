// The diagnostics scene, run headless: what it shows and what its controls do.
#include "content/test_scene.h"

#include <gtest/gtest.h>

#include "content/art.h"
#include "content/sounds.h"
#include "support/harness.h"

namespace {

class TestSceneTest : public testing_support::EngineTest {
  protected:
    void SetUp() override {
        content::RegisterArt();
        RegisterTestScene(engine());
        engine().RegisterScene("Game", [](engine::Engine& e) { e.CreateObject("game marker"); });
        ASSERT_TRUE(engine().LoadSceneNow("Test"));
        Step(40);  // the curtain has opened
    }
    engine::Label* Status() {
        engine::Object* o = engine().Find("Animation Status");
        return o ? o->GetComponent<engine::Label>() : nullptr;
    }
};

TEST_F(TestSceneTest, ShowsEverySpriteAndTheSampleLines) {
    std::set<const engine::Sprite*> shown;
    for (const engine::DrawItem& it : engine().drawList().ui)
        if (it.kind == engine::DrawItem::Kind::Image && it.sprite) shown.insert(it.sprite);
    for (const auto& [name, sprite] : engine::Sprites().all())
        EXPECT_TRUE(shown.count(sprite.get())) << name;

    std::set<std::string> texts;
    for (const engine::DrawItem& it : engine().drawList().ui)
        if (it.label) texts.insert(it.label->text);
    for (const std::string& line : TestSampleLines()) EXPECT_TRUE(texts.count(line)) << line;
    EXPECT_EQ(engine().drawList().gui.size(), 1u);  // the frame rate
}

TEST_F(TestSceneTest, TappingACreatureChangesItsAnimation) {
    engine::Object* dog = engine().Find("Creature dog");
    ASSERT_NE(dog, nullptr);
    auto* sr = dog->GetComponent<engine::SpriteRenderer>();
    ASSERT_NE(sr, nullptr);
    ASSERT_NE(Status(), nullptr);
    EXPECT_EQ(Status()->text, "");
    TapWorld({sr->bounds().Center(), 0});
    Step();
    EXPECT_NE(Status()->text.find("dog: "), std::string::npos) << Status()->text;
}

TEST_F(TestSceneTest, SoundButtonsPlayTheirClip) {
    engine::Object* button = engine().Find("Sound bark");
    ASSERT_NE(button, nullptr);
    TapScreen(engine::ScreenRectOf(*button->GetComponent<engine::RectTransform>()).Center());
    Step();
    ASSERT_FALSE(h.audio->playLog.empty());
    EXPECT_EQ(h.audio->playLog.back().second, content::Sounds().dogBark->name);
}

TEST_F(TestSceneTest, BackKeyLeavesForTheGameWhenThereIsNoMenu) {
    PressBack();
    ASSERT_TRUE(StepUntil([&] { return engine().sceneName() == "Game"; }, 30))
        << "through the curtain";
    EXPECT_NE(engine().Find("game marker"), nullptr);
}

}  // namespace

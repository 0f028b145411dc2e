// The diagnostics scene, run headless: what it shows and what its controls do.
#include "content/test_scene.h"

#include <gtest/gtest.h>

#include "ads/AdMobManager.h"
#include "content/art.h"
#include "content/sounds.h"
#include "support/harness.h"

namespace {

// Loads the diagnostics scene afresh for each test under the headless harness, whose members
// (h.prefs, h.ads, h.audio) let a test fix an outcome beforehand or read back afterwards what was
// played.
class TestSceneTest : public testing_support::EngineTest {
  protected:
    void SetUp() override {
        content::RegisterArt();
        RegisterTestScene(engine());
        // A bare "Game" scene with one marker object gives the scene under test somewhere to leave
        // for, without the real game being built.
        engine().RegisterScene("Game", [](engine::Engine& e) { e.CreateObject("game marker"); });
        ASSERT_TRUE(engine().LoadSceneNow("Test"));
        Step(40);  // the curtain has opened
    }
    // Looks the label up on each call and gives null when the object or the label is missing, so a
    // test checks the result before reading its text.
    engine::Label* Status() {
        engine::Object* o = engine().Find("Animation Status");
        return o ? o->GetComponent<engine::Label>() : nullptr;
    }
};

TEST_F(TestSceneTest, ShowsEverySpriteAndTheSampleLines) {
    // Sprites are compared by address: each one in the registry must be drawn in this frame's UI
    // list, so a sprite that is registered but left out of the scene fails here by name.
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

// An ad's close button sits in the top-right corner, where the box is.
TEST_F(TestSceneTest, TheFrameRateStepsAsideWhileAnAdIsUp) {
    engine::Object* ad = engine().CreateObject("Ad");
    // The modal layer alone plays the ad here. Destroying its object must bring the box back, so
    // the scene has to notice both changes while it runs.
    ad->AddComponent<engine::ModalLayer>();
    Step(2);
    EXPECT_TRUE(engine().drawList().gui.empty());
    engine().Destroy(ad);
    Step(2);
    EXPECT_EQ(engine().drawList().gui.size(), 1u);
}

TEST_F(TestSceneTest, ABottomBannerLeavesTheButtonsAlongTheBottomInReach) {
    h.prefs->SetString(AdMobManager::ADMOB_GAMESTART_PREFS, "2020-01-01T00:00:00.0000000");
    h.ads->bannerOutcome = headless::AdOutcome::Loaded;
    // Calls the handler directly instead of tapping, so it works wherever the button sits at that
    // moment. The two steps come before any position is read.
    auto press = [&](const char* name) {
        engine::Object* o = engine().Find(name);
        ASSERT_NE(o, nullptr) << name;
        o->GetComponent<engine::Button>()->onClick();
        Step(2);
    };
    // Screen y grows upward, so a rect's y is its lower edge: 10 at rest, 90 or more while the
    // bottom banner is up.
    auto bottom = [&](const char* name) {
        return engine::ScreenRectOf(*engine().Find(name)->GetComponent<engine::RectTransform>()).y;
    };
    press("Ads");
    press("Ad Banner bottom");
    ASSERT_TRUE(AdMobManager::Instance()->hasBanner());
    for (const char* name : {"Ads", "Scores", "Back", "AdTests"}) {
        SCOPED_TRACE(name);
        EXPECT_GE(bottom(name), 90.f) << "above the 90 pixels of the banner";
    }
    press("Ad Hide banner");
    EXPECT_FLOAT_EQ(bottom("Ads"), 10.f) << "back in its place";
    press("Ad Banner top");
    EXPECT_FLOAT_EQ(bottom("Ads"), 10.f) << "a banner at the top takes nothing at the bottom";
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
    // Only the prefix is checked, so the test does not depend on which animation comes next.
    EXPECT_NE(Status()->text.find("dog: "), std::string::npos) << Status()->text;
}

TEST_F(TestSceneTest, SoundButtonsPlayTheirClip) {
    engine::Object* button = engine().Find("Sound bark");
    ASSERT_NE(button, nullptr);
    TapScreen(engine::ScreenRectOf(*button->GetComponent<engine::RectTransform>()).Center());
    Step();
    // The log must hold an entry before back() may be called on it.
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

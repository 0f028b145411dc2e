// The play's view at every window shape, and the card over a window held upright.
#include "effects/ScreenShape.h"

#include <gtest/gtest.h>

#include "gameplay/GM_Game.h"
#include "model/GamePrefs.h"
#include "scenes/UIFocus.h"
#include "support/harness.h"
#include "support/menu_fixture.h"

namespace {

// The play was drawn for 16:9: a narrower screen sees the same width with more
// sky above, the ground where it was; a wider one is left alone.
TEST(PlayViewTest, ANarrowScreenKeepsTheWidthAndAWideOneTheHeight) {
    struct Row {
        const char* name;
        float aspect;
        float ortho;
    };
    const Row rows[] = {{"4:3", 4.f / 3.f, 5 * (16.f / 9.f) / (4.f / 3.f)},
                        {"3:2", 1.5f, 5 * (16.f / 9.f) / 1.5f},
                        {"16:9", 16.f / 9.f, 5},
                        {"21:9", 21.f / 9.f, 5},
                        {"no screen", 0, 5}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const float ortho = PlayView::OrthoFor(5, 16.f / 9.f, row.aspect);
        EXPECT_NEAR(ortho, row.ortho, 1e-4);
        if (row.aspect > 0 && row.aspect < 16.f / 9.f) {
            EXPECT_NEAR(ortho * row.aspect, 5 * 16.f / 9.f, 1e-4) << "the 16:9 width";
        }
    }
}

class PlayViewScene : public testing_support::EngineTest {
  protected:
    engine::Camera* Build(float ortho, engine::Vec3 at) {
        engine::Object* o = engine().CreateObject("MainCamera");
        o->setPosition(at);
        auto* cam = o->AddComponent<engine::Camera>();
        cam->orthographicSize = ortho;
        o->AddComponent<PlayView>()->camera = cam;
        return cam;
    }
    float Bottom(engine::Camera* cam) {
        return cam->gameObject().position().y - cam->orthographicSize;
    }
};

TEST_F(PlayViewScene, TheGroundStaysAtTheBottomEdgeThroughResizes) {
    h.renderer->Resize(1024, 768);
    engine::Camera* cam = Build(6, {3, 1, -10});  // a bigger view setting, lifted by one
    Step();
    EXPECT_NEAR(cam->orthographicSize, 8, 1e-4);
    EXPECT_NEAR(Bottom(cam), -5, 1e-4);
    EXPECT_FLOAT_EQ(cam->gameObject().position().x, 3);
    cam->gameObject().Translate({2, 0, 0});  // the camera pans on in the waves mode
    h.renderer->Resize(2520, 1080);
    Step();
    EXPECT_FLOAT_EQ(cam->orthographicSize, 6);
    EXPECT_NEAR(cam->gameObject().position().y, 1, 1e-5) << "back where the play put it";
    EXPECT_FLOAT_EQ(cam->gameObject().position().x, 5);
    h.renderer->Resize(960, 640);
    Step();
    EXPECT_NEAR(Bottom(cam), -5, 1e-4);
}

TEST(TurnScreenCardTest, OnlyAWindowNarrowerThan5To4NeedsTheCard) {
    struct Row {
        int w, h;
        bool needed;
    };
    const Row rows[] = {{720, 1280, true},  {1000, 900, true}, {1280, 1024, false},
                        {1024, 768, false}, {800, 600, false}, {2520, 1080, false},
                        {0, 0, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.w) + "x" + std::to_string(row.h));
        EXPECT_EQ(TurnScreenCard::Needed(row.w, row.h), row.needed);
    }
}

// Held upright the card is up: no tap, key or back press reaches the scene,
// and a play stays paused until the window is wide again.
class TurnCardScene : public testing_support::MenuTest {};

TEST_F(TurnCardScene, NothingUnderTheCardTakesATapOrAKeyAndThePlayWaits) {
    GamePrefs::SetNickName("Ola");
    Open("Menu");
    h.renderer->Resize(720, 1280);
    Step(2);
    const int loads = engine().sceneLoads();
    Tap("Play WAVES");
    for (int i = 0; i < 4; ++i) {
        h.input->Tab();
        Step();
    }
    auto* keys = engine().FindComponent<UIFocus>();
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys->focused(), nullptr) << "Tab finds no button under the card";
    h.input->Enter();
    Step(30);
    EXPECT_EQ(engine().sceneLoads(), loads) << "no button under the card was pressed";
    EXPECT_EQ(engine().sceneName(), "Menu");

    Open("Game");
    auto* gm = engine().FindComponent<GM_Game>("_GM");
    ASSERT_NE(gm, nullptr);
    EXPECT_TRUE(gm->isPause);
    PressBack();
    Step(2);
    EXPECT_TRUE(gm->isPause) << "the back key does not resume a play nobody can see";
    h.renderer->Resize(1280, 720);
    Step(2);
    EXPECT_TRUE(gm->isPause) << "turned back, the player resumes when ready";
    gm->SetPause(false);
    Step(2);
    EXPECT_FALSE(gm->isPause);
}

}  // namespace

// The scenes together: one music player across loads with its cross-fades,
// and every scene's curtain covering any window shape.
#include <gtest/gtest.h>

#include "audio/MusicManager.h"
#include "model/GamePrefs.h"
#include "scenes/LoadingScene.h"
#include "support/menu_fixture.h"

namespace {

class SceneFlowTest : public testing_support::MenuTest {
  protected:
    // Players already marked for destruction can still be among the roots, so they are left out;
    // each remaining one adds 1.
    int MusicPlayers() {
        int n = 0;
        for (engine::Object* r : engine().roots())
            n += r->name() == "MusicManager" && !r->pendingDestroy();
        return n;
    }
    // Looked up on each call, so after a load it finds the curtain of the current scene.
    LoadingScene* Curtain() { return engine().FindComponent<LoadingScene>("LoadingScene"); }
};

TEST_F(SceneFlowTest, OneMusicPlayerPlaysOnAcrossTheScenesAndCrossFades) {
    GamePrefs::SetNickName("Ola");
    ASSERT_TRUE(engine().LoadSceneNow("Start"));
    // Six seconds in all, enough for the menu track to finish fading in before its volume is
    // checked.
    Step(60, 0.1f);
    MusicManager* music = MusicManager::Instance();
    ASSERT_NE(music, nullptr);
    engine::AudioSource* menu = music->musicList[0].get();
    engine::AudioSource* game = music->musicList[1].get();
    ASSERT_NEAR(menu->volume(), 1.f, 1e-4);
    // Marks where the play log stands now. If it is 3 and the log later holds 5 entries, the loop
    // below looks at entries 3 and 4 only.
    int plays = h.audio->totalPlays;

    TapScreen({640, 360});
    ASSERT_TRUE(ReachScene("Menu"));
    Step(30);  // the curtain opens
    EXPECT_EQ(MusicManager::Instance(), music) << "the first player is kept";
    EXPECT_EQ(MusicPlayers(), 1);
    EXPECT_TRUE(menu->isPlaying());
    EXPECT_FLOAT_EQ(menu->volume(), 1.f);
    int musicStarts = 0;
    for (int i = plays; i < int(h.audio->playLog.size()); ++i)
        musicStarts += h.audio->playLog[size_t(i)].second == menu->clip->name;
    EXPECT_EQ(musicStarts, 0) << "the menu track goes on without a restart";

    Tap("Play WAVES");
    ASSERT_TRUE(ReachScene("Game"));
    // 2.5 seconds bring both tracks to half volume, so a steady fade lasts about 5 seconds and
    // moves 0.02 per 0.1 s frame; the 0.03 tolerance allows for roughly one frame.
    Step(25, 0.1f);
    EXPECT_EQ(MusicPlayers(), 1);
    EXPECT_NEAR(game->volume(), 0.5f, 0.03f) << "the game track rises while the menu track falls";
    EXPECT_NEAR(menu->volume(), 0.5f, 0.03f);
    // Brings the total to 5.5 seconds, past the end of the fade, so exact end states can be
    // expected.
    Step(30, 0.1f);
    EXPECT_FALSE(menu->isPlaying());
    EXPECT_FLOAT_EQ(game->volume(), 1.f);
}

TEST_F(SceneFlowTest, EveryScenesCurtainCoversTheScreenAtAnyWindowShape) {
    GamePrefs::SetNickName("Ola");
    const std::pair<int, int> shapes[] = {{1280, 720}, {1024, 768}, {2560, 1080}, {720, 1280}};
    for (const char* scene : {"Menu", "SetNick", "LangSwitch", "Game", "Test"}) {
        for (auto [w, hgt] : shapes) {
            SCOPED_TRACE(std::string(scene) + " " + std::to_string(w) + "x" + std::to_string(hgt));
            // Resized before the load, so the scene is built and laid out for this shape.
            h.renderer->Resize(w, hgt);
            ASSERT_TRUE(engine().LoadSceneNow(scene));
            Step();
            LoadingScene* c = Curtain();
            ASSERT_NE(c, nullptr);
            // One frame after the load the curtain is still shut; the 30 steps further down let it
            // open.
            EXPECT_TRUE(c->covering());
            engine::Rect r =
                engine::ScreenRectOf(*c->gameObject().GetComponent<engine::RectTransform>());
            EXPECT_LE(r.x, 0.f);
            EXPECT_LE(r.y, 0.f);
            EXPECT_GE(r.x + r.w, float(w));
            EXPECT_GE(r.y + r.h, float(hgt));
            Step(30);
            EXPECT_FALSE(c->covering());
            // Measured again, because r still holds the rectangle of the shut curtain.
            r = engine::ScreenRectOf(*c->gameObject().GetComponent<engine::RectTransform>());
            EXPECT_GE(r.x, float(w)) << "at rest, wholly off the right edge";
        }
    }
}

TEST_F(SceneFlowTest, TheCurtainTakesTheTapsWhileItCovers) {
    ASSERT_TRUE(engine().LoadSceneNow("Menu"));
    Step();
    // Aimed at the middle of a real button after a single frame, while the curtain still lies over
    // it. Had the tap reached the button, leaving for the game would start the curtain closing.
    TapScreen(CentreOf("Play WAVES"));
    Step();
    EXPECT_FALSE(Curtain()->closing()) << "a tap on the closed curtain presses nothing";
}

}  // namespace

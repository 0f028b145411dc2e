// The main menu on the real scene: its cycles and switches with their icons,
// its ways to the other scenes, the first-menu interstitial and UIButton.
#include "scenes/GM_Menu.h"

#include <gtest/gtest.h>

#include "ads/AdMobManager.h"
#include "audio/MusicManager.h"
#include "content/sounds.h"
#include "model/GamePrefs.h"
#include "scenes/LoadingScene.h"
#include "scenes/UIButton.h"
#include "scenes/UIFocus.h"
#include "support/menu_fixture.h"

namespace {

// Exercises the main menu through taps, keys and direct calls on its GM_Menu, checking what lands
// in the preferences against what the scene shows. OpenMenu loads the scene and refreshes gm, so
// it has to run before gm is used and again after a test has left for another scene. Preferences
// meant to shape the opening menu are stored before that call. Leaving goes through a loading
// curtain, which is why tests look at the scene name or the curtain first and then wait with
// ReachScene. The last test needs no menu and drives UIButton against a small receiver.
class MenuSceneTest : public testing_support::MenuTest {
  protected:
    void OpenMenu() {
        Open("Menu");
        gm = engine().FindComponent<GM_Menu>("_GM");
        ASSERT_NE(gm, nullptr);
    }
    // An unset reference counts as not shown. Only the object's own active flag is read, not that
    // of its parents.
    bool Shown(const engine::Ref<engine::Object>& o) { return o && o->activeSelf(); }
    float IconScale() { return gm->screenSizeIcon->localScale().x; }
    GM_Menu* gm = nullptr;
};

// One full turn of the cycle: from SMALL at scale 1, three taps give MEDIUM at 0.7, BIG at 0.5 and
// SMALL at 1 again. The z scale is compared too, as the icon is scaled on more than the x axis
// that IconScale reads.
TEST_F(MenuSceneTest, ScreenSizeCyclesWithItsIcon) {
    OpenMenu();
    EXPECT_FLOAT_EQ(IconScale(), 1.f) << "nothing stored: SMALL";
    const std::pair<ScreenSize, float> steps[] = {
        {ScreenSize::MEDIUM, 0.7f}, {ScreenSize::BIG, 0.5f}, {ScreenSize::SMALL, 1.f}};
    for (auto [size, scale] : steps) {
        Tap("ScreenSizeButton");
        EXPECT_EQ(GamePrefs::GetScreenSize(), size);
        EXPECT_FLOAT_EQ(IconScale(), scale);
        EXPECT_FLOAT_EQ(gm->screenSizeIcon->localScale().z, scale);
    }
}

// 7 is written as a raw number because it matches no size in the cycle. The menu must open with
// the icon at scale 1, and a switch must leave the 7 stored instead of moving it to a valid size.
TEST_F(MenuSceneTest, AScreenSizeOutsideTheCycleIsLeftAlone) {
    engine().prefs().SetInt(GamePrefs::SCREEN_SIZE_PREFS, 7);
    OpenMenu();
    EXPECT_FLOAT_EQ(IconScale(), 1.f);
    gm->ScreenSizeSwitch();
    EXPECT_EQ(engine().prefs().GetInt(GamePrefs::SCREEN_SIZE_PREFS), 7);
}

TEST_F(MenuSceneTest, DifficultyCyclesAndShowsOnlyItsIcon) {
    OpenMenu();  // the start scene is skipped here, so the stored one shows
    GamePrefs::SetDiffcult(DifficultMode::HARD);
    // The preference was changed while the menu was already open, so the icons are brought up to
    // date by hand. Starting at HARD makes the first tap wrap round to EASY.
    gm->RefreshSettingsIcon();
    EXPECT_TRUE(Shown(gm->difficultHard));
    const DifficultMode cycle[] = {DifficultMode::EASY, DifficultMode::NORMAL, DifficultMode::HARD};
    for (DifficultMode d : cycle) {
        SCOPED_TRACE(NameOf(d));
        Tap("DifficultyButton");
        EXPECT_EQ(GamePrefs::GetDiffcult(), d);
        EXPECT_EQ(Shown(gm->difficultEasy), d == DifficultMode::EASY);
        EXPECT_EQ(Shown(gm->difficultNormal), d == DifficultMode::NORMAL);
        EXPECT_EQ(Shown(gm->difficultHard), d == DifficultMode::HARD);
    }
}

TEST_F(MenuSceneTest, SwitchesStoreOffThenOnWithTheirMarks) {
    OpenMenu();
    struct Row {
        const char* button;
        const std::string& key;
        // A pointer to member lets the table name a mark without holding an object; gm->*r.mark
        // then reads it from the menu that is open.
        engine::Ref<engine::Object> GM_Menu::*mark;
    };
    const Row rows[] = {
        {"SoundButton", GamePrefs::SOUNDS_PREFS, &GM_Menu::soundNegative},
        {"MusicButton", GamePrefs::MUSIC_PREFS, &GM_Menu::musicNegative},
        {"VibrationButton", GamePrefs::VIBRATIONS_PREFS, &GM_Menu::vibrationNegative}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.button);
        EXPECT_FALSE(Shown(gm->*r.mark));
        Tap(r.button);
        // Off is stored as -1 and on as 1. Before the first tap nothing is stored, and the hidden
        // mark shows that this counts as on.
        EXPECT_EQ(engine().prefs().GetInt(r.key), -1);
        EXPECT_TRUE(Shown(gm->*r.mark));
        Tap(r.button);
        EXPECT_EQ(engine().prefs().GetInt(r.key), 1);
        EXPECT_FALSE(Shown(gm->*r.mark));
    }
}

TEST_F(MenuSceneTest, ClicksFollowTheSoundSwitchAtOnce) {
    OpenMenu();
    int before = Plays(content::Sounds().menuClick);
    Tap("SoundButton");  // the click plays before the switch turns off
    EXPECT_EQ(Plays(content::Sounds().menuClick), before + 1);
    // With the switch off, neither the direct calls nor a tap on another button may add a play, so
    // the click count stays at before + 1 and the lock count at 0.
    gm->ClickSud();
    gm->LockSud();
    Tap("DifficultyButton");
    EXPECT_EQ(Plays(content::Sounds().menuClick), before + 1);
    EXPECT_EQ(Plays(content::Sounds().menuClickLock), 0);
    // Called directly rather than tapped, to turn sounds back on; the next LockSud is then the
    // first one heard.
    gm->SoundSwitch();
    gm->LockSud();
    EXPECT_EQ(Plays(content::Sounds().menuClickLock), 1);
}

TEST_F(MenuSceneTest, MusicSwitchFadesTheMenuTrackOutAndStartsItFromSilence) {
    OpenMenu();
    // 300 steps of 0.05 make 15 seconds, long enough for the opening fade to reach full volume,
    // which the fade-out below starts from.
    Step(300, 0.05f);
    MusicManager* music = MusicManager::Instance();
    ASSERT_NE(music, nullptr);
    engine::AudioSource* menu = music->musicList[0].get();
    ASSERT_FLOAT_EQ(menu->volume(), 1.f);
    Tap("MusicButton");
    // 50 steps of 0.05 are 2.5 seconds and bring the volume from 1 to about 0.5, so a whole fade
    // takes about 5. The 60 steps after that pass the 5 second mark, and the track must have
    // stopped.
    Step(50, 0.05f);
    EXPECT_NEAR(menu->volume(), 0.5f, 0.02f) << "fading out";
    Step(60, 0.05f);
    EXPECT_FALSE(menu->isPlaying());
    Tap("MusicButton");
    EXPECT_TRUE(menu->isPlaying());
    EXPECT_LT(menu->volume(), 0.05f);
    // 2 seconds at the same rate of 0.2 a second give 0.4. Had the track resumed at its old
    // volume, it would be well above that.
    Step(40, 0.05f);
    EXPECT_NEAR(menu->volume(), 0.4f, 0.02f);
}

TEST_F(MenuSceneTest, EachPlayButtonStoresItsModeAndLoadsTheGame) {
    const std::pair<const char*, int> rows[] = {{"Play WAVES", 0},
                                                {"Play BBIRDS_100", 1},
                                                {"Play TIME_FOR_BIRDS", 2},
                                                {"Play PASSING_TIME", 3}};
    for (auto [button, stored] : rows) {
        SCOPED_TRACE(button);
        // Each round ends in the Game scene, so the menu is loaded again and gm looked up afresh.
        OpenMenu();
        Tap(button);
        // The raw number is compared, not the enum, so this pins the values that saved preferences
        // hold for each mode.
        EXPECT_EQ(engine().prefs().GetInt(GamePrefs::GAME_MODE_PREFS), stored);
        EXPECT_EQ(engine().sceneName(), "Menu") << "the curtain closes first";
        EXPECT_TRUE(ReachScene("Game"));
    }
}

TEST_F(MenuSceneTest, EveryWayOutLoadsItsScene) {
    const std::pair<const char*, const char*> rows[] = {{"ScoresButton", "Scores"},
                                                        {"LanguageButton", "LangSwitch"},
                                                        {"ChangeNickButton", "SetNick"},
                                                        {"TestButton", "Test"}};
    for (auto [button, scene] : rows) {
        SCOPED_TRACE(button);
        OpenMenu();
        Tap(button);
        // The target is already set right after the tap, while the curtain is still closing;
        // ReachScene then waits for the scene itself.
        EXPECT_EQ(gm->loadingScene->target(), scene);
        EXPECT_TRUE(ReachScene(scene));
    }
}

TEST_F(MenuSceneTest, WebButtonsOpenTheirAddressesAndQuitCloses) {
    OpenMenu();
    Tap("SiteButton");
    Tap("FacebookButton");
    Tap("GooglePlusButton");
    // An assert, because the lines below index the list and need all three entries to be there.
    ASSERT_EQ(h.app->opened.size(), 3u);
    EXPECT_EQ(h.app->opened[0], gm->siteUrl);
    EXPECT_EQ(h.app->opened[1], gm->facebookUrl);
    EXPECT_EQ(h.app->opened[2], gm->googlePlusUrl);
    EXPECT_FALSE(engine().quitRequested());
    Tap("QuitButton");
    EXPECT_TRUE(engine().quitRequested());
}

TEST_F(MenuSceneTest, ShowsTheStoredNickname) {
    // The spaces at both ends and the non-ASCII letter must reach the label unchanged: the menu
    // does not trim the name.
    GamePrefs::SetNickName(" Zoë 7 ");
    OpenMenu();
    EXPECT_EQ(gm->nicknameLab->text, " Zoë 7 ");
}

TEST_F(MenuSceneTest, OnlyTheFirstMenuOfARunTriesAnInterstitial) {
    // A device that has run the game before: the first-run gate is open.
    h.prefs->SetString(AdMobManager::ADMOB_GAMESTART_PREFS, "2026-01-01T00:00:00");
    // With this outcome the load stays pending, so the loading flag can still be seen after the
    // menu has opened.
    h.ads->interstitialOutcome = headless::AdOutcome::Never;
    GamePrefs::SetCanShowMirvoAdInMenu(true);
    OpenMenu();
    ASSERT_NE(AdMobManager::Instance(), nullptr);
    EXPECT_TRUE(AdMobManager::Instance()->interstitialLoading) << "the bar is up while it loads";
    EXPECT_EQ(h.ads->interstitialsCreated, 1);
    // Opening the menu uses up the permission. That is why the second visit below leaves the count
    // of created interstitials at 1.
    EXPECT_FALSE(GamePrefs::CanShowMirvoAdInMenu());
    Tap("ScoresButton");
    ASSERT_TRUE(ReachScene("Scores"));
    Open("Menu");
    EXPECT_EQ(h.ads->interstitialsCreated, 1);
}

TEST_F(MenuSceneTest, EscapeDoesNothingOnTheMenu) {
    OpenMenu();
    PressBack();
    // Enough frames for a wrongly started exit to show itself before the checks.
    Step(30);
    EXPECT_EQ(engine().sceneName(), "Menu");
    EXPECT_FALSE(engine().quitRequested());
    EXPECT_FALSE(gm->loadingScene->closing());
}

TEST_F(MenuSceneTest, TheKeyboardReachesAndPressesEveryButton) {
    OpenMenu();
    auto* keys = engine().FindComponent<UIFocus>("Canvas");
    ASSERT_NE(keys, nullptr);
    engine::Object* mark = keys->frame.get();
    ASSERT_NE(mark, nullptr);
    EXPECT_FALSE(mark->activeInHierarchy()) << "no mark for a mouse player";
    h.input->Tab();
    Step();
    ASSERT_TRUE(mark->activeInHierarchy());
    // The frame is attached to the button that has the focus, so its parent's name tells where the
    // focus is.
    EXPECT_EQ(mark->parent()->name(), "ChangeNickButton") << "reading order starts top left";
    size_t count = keys->Candidates().size();
    EXPECT_GE(count, 16u);
    h.input->Tab(-1);
    Step();
    EXPECT_EQ(mark->parent()->name(), keys->Candidates().back()->gameObject().name())
        << "Shift+Tab wraps round";

    keys->Focus(Obj("Play WAVES")->GetComponent<engine::Button>());
    // The four play buttons form a square, WAVES and BBIRDS_100 above TIME_FOR_BIRDS and
    // PASSING_TIME, and a y of 1 means up. The moves go once round it and then right again, so
    // Space below presses BBIRDS_100.
    const std::pair<engine::Vec2, const char*> moves[] = {{{1, 0}, "Play BBIRDS_100"},
                                                          {{0, -1}, "Play PASSING_TIME"},
                                                          {{-1, 0}, "Play TIME_FOR_BIRDS"},
                                                          {{0, 1}, "Play WAVES"},
                                                          {{1, 0}, "Play BBIRDS_100"}};
    for (auto [dir, name] : moves) {
        h.input->Arrow(int(dir.x), int(dir.y));
        Step();
        EXPECT_EQ(mark->parent()->name(), name);
    }
    h.input->Space();
    Step();
    EXPECT_EQ(GamePrefs::GetGameMode(), GameMode::BBIRDS_100);
    EXPECT_TRUE(ReachScene("Game"));
}

TEST_F(MenuSceneTest, AHeldButtonDarkensAndSlidingOffCancelsTheTap) {
    OpenMenu();
    // Takes the colour from the draw list of the latest frame, so a Step is needed after each
    // input before asking again.
    auto faceOf = [&](const std::string& name) {
        for (const engine::DrawItem& it : engine().drawList().ui)
            if (it.image && it.image->gameObject().name() == name) return it.color;
        return engine::Color{0, 0, 0, 0};
    };
    engine::Vec2 c = CentreOf("Play WAVES");
    h.input->PressAt(c);
    Step();
    EXPECT_LT(faceOf("Play WAVES").r, 0.9f) << "darker while held";
    h.input->MoveTo(c + engine::Vec2{0, 400});
    Step();
    EXPECT_FLOAT_EQ(faceOf("Play WAVES").r, 1.f) << "back to its face once the finger is off";
    // The release comes 400 units away from where the press began, so it must not count as a tap:
    // the curtain stays open and the menu stays.
    h.input->ReleaseAt(c + engine::Vec2{0, 400});
    Step(20);
    EXPECT_FALSE(gm->loadingScene->closing());
    EXPECT_EQ(engine().sceneName(), "Menu");
}

// UIButton on a plain receiver: the rules of Click.
class Receiver : public engine::Behaviour<Receiver> {
  public:
    std::vector<std::string> got;
    void Ping() { got.push_back("Ping"); }
    void Say(const std::string& v) { got.push_back("Say " + v); }
    // Messages arrive by name, and this table ties each name to its method: Ping takes no
    // argument, Say takes the text.
    static void DeclareMessages(engine::MessageTable<Receiver>& m) {
        m.Accept("Ping", &Receiver::Ping);
        m.Accept("Say", &Receiver::Say);
    }
};

TEST_F(MenuSceneTest, UIButtonSendsItsMessageWithItsValueOrNothing) {
    engine::Object* target = engine().CreateObject("Target");
    auto* r = target->AddComponent<Receiver>();
    auto* b = engine().CreateObject("Button")->AddComponent<UIButton>();
    struct Row {
        const char* name;
        const char* message;
        const char* value;
        bool withTarget;
        std::vector<std::string> expected;
    };
    const Row rows[] = {
        {"no argument", "Ping", "", true, {"Ping"}},
        {"a text argument", "Say", "WAVES", true, {"Say WAVES"}},
        {"empty message", "", "WAVES", true, {}},
        {"no target", "Ping", "", false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // All rows share one receiver, so what the previous row sent has to go first.
        r->got.clear();
        b->Message = row.message;
        b->Value = row.value;
        // Without a target, Click must simply send nothing. The same holds for an empty message,
        // even with a value and a target set.
        b->target = row.withTarget ? target : nullptr;
        b->Click();
        EXPECT_EQ(r->got, row.expected);
    }
}

}  // namespace

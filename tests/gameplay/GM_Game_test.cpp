#include "gameplay/GM_Game.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "ads/AdMobManager.h"
#include "gameplay/ShareNotice.h"
#include "support/play_fixture.h"

using engine::Vec3;

namespace {

struct TimeCase {
    float seconds;
    const char* text;
};

// Needs no scene, because the formatter is a static function of the seconds alone.
class TimeFormatTest : public ::testing::TestWithParam<TimeCase> {};

TEST_P(TimeFormatTest, MinutesSecondsAndHundredths) {
    // Minutes are not folded into hours, so 3600 s reads 60:00:00, and negative times read as
    // zero. For example, 75.5 s is 1 minute, 15 seconds and 50 hundredths.
    EXPECT_EQ(GM_Game::GetTimteFormat(GetParam().seconds), GetParam().text);
}

// The fractions .5 and .25 are exact in binary, so the expected hundredths do not hang on
// rounding.
INSTANTIATE_TEST_SUITE_P(Clock, TimeFormatTest,
                         ::testing::Values(TimeCase{0.f, "0:00:00"}, TimeCase{-3.f, "0:00:00"},
                                           TimeCase{-0.01f, "0:00:00"}, TimeCase{75.5f, "1:15:50"},
                                           TimeCase{5.25f, "0:05:25"}, TimeCase{3600.f, "60:00:00"},
                                           TimeCase{600.f, "10:00:00"}));

// The play is not built here: each test calls BuildPlay itself, after storing the settings it
// needs.
class GameControllerTest : public testing_support::PlayTest {};

// The size is a plain int as stored, so that a value outside the enum can be tried as well.
struct FramingCase {
    int storedSize;
    float orthographicSize;
    float cameraY;
};

class CameraFramingTest : public testing_support::PlayTest,
                          public ::testing::WithParamInterface<FramingCase> {};

TEST_P(CameraFramingTest, ScreenSizeSetsTheView) {
    // Stored before the play is built, because the framing is done while the scene starts.
    h.prefs->SetInt(GamePrefs::SCREEN_SIZE_PREFS, GetParam().storedSize);
    BuildPlay();
    EXPECT_FLOAT_EQ(camera->orthographicSize, GetParam().orthographicSize);
    EXPECT_FLOAT_EQ(cameraObj->position().y, GetParam().cameraY);
    EXPECT_FLOAT_EQ(cameraObj->position().x, 0.f);
}

// Size and height grow together, which keeps the lower edge of the view in place: 0 - 5, 1 - 6 and
// 2 - 7 are all -5.
INSTANTIATE_TEST_SUITE_P(Sizes, CameraFramingTest,
                         ::testing::Values(FramingCase{0, 5.f,
                                                       0.f},  // SMALL keeps the scene's camera
                                           FramingCase{1, 6.f, 1.f},    // MEDIUM
                                           FramingCase{2, 7.f, 2.f},    // BIG
                                           FramingCase{9, 5.f, 0.f}));  // unknown value: as SMALL

TEST_F(GameControllerTest, BackKeyTogglesPauseAndSwapsPanels) {
    BuildPlay();
    SkipWalkIn();
    ASSERT_TRUE(shots->canShoot());

    // The key press takes effect in the frame that follows, so each press needs its step before
    // anything is checked.
    PressBack();
    Step();
    EXPECT_TRUE(gm->isPause);
    EXPECT_TRUE(pausePanel->showStart);
    EXPECT_TRUE(pauseObj->activeSelf());
    // The HUD is only told to begin hiding here; panels leave through an animation, so the flag
    // and not the active state is what changes at once.
    EXPECT_TRUE(hudPanel->hideStart);
    EXPECT_TRUE(bm->isPause);
    EXPECT_FALSE(shots->canShoot());
    float cloudX = cloud->gameObject().position().x;
    Step(10);
    EXPECT_EQ(cloud->gameObject().position().x, cloudX) << "clouds are paused too";

    PressBack();
    Step();
    EXPECT_FALSE(gm->isPause);
    EXPECT_TRUE(hudPanel->showStart);
    EXPECT_TRUE(pausePanel->hideStart);
    EXPECT_FALSE(bm->isPause);
    EXPECT_TRUE(shots->canShoot());
    // Half a second, enough for the closing animation to run out and switch the panel off.
    Step(30);
    EXPECT_FALSE(pauseObj->activeSelf()) << "the pause panel hides itself after its animation";
}

TEST_F(GameControllerTest, PlayTimerSkipsPausesButCountsTheWalkIn) {
    BuildPlay();
    // 120 steps of 0.05 s make 6 s, with the walk-in included because it is not skipped. The 5
    // paused seconds add nothing, and 20 more steps bring the timer to 7.
    Step(120, 0.05f);
    EXPECT_NEAR(gm->playTime(), 6.f, 1e-3);
    gm->SetPause(true);
    Step(100, 0.05f);
    EXPECT_NEAR(gm->playTime(), 6.f, 1e-3);
    gm->SetPause(false);
    Step(20, 0.05f);
    EXPECT_NEAR(gm->playTime(), 7.f, 1e-3);
}

TEST_F(GameControllerTest, ApplicationPauseKeepsThePlayPausedUntilResumed) {
    BuildPlay();
    SkipWalkIn();
    engine().SendApplicationPause(true);
    EXPECT_TRUE(gm->isPause);
    engine().SendApplicationPause(false);
    EXPECT_TRUE(gm->isPause) << "coming back leaves the play paused";
    // A second suspension while already paused must leave the play paused, so the call sets the
    // state and does not toggle it as the back key does.
    engine().SendApplicationPause(true);
    EXPECT_TRUE(gm->isPause);
    gm->SetPause(false);
    EXPECT_FALSE(bm->isPause);
}

TEST_F(GameControllerTest, AfterGameOverBackKeyAndApplicationPauseDoNothing) {
    BuildPlay();
    SkipWalkIn();
    // Once the play has ended the results panel stays up, and neither way of pausing may put the
    // pause panel over it.
    gm->SetGameOver();
    Step();
    PressBack();
    Step();
    EXPECT_FALSE(gm->isPause);
    engine().SendApplicationPause(true);
    EXPECT_FALSE(gm->isPause);
    EXPECT_FALSE(pauseObj->activeSelf());
    EXPECT_TRUE(overPanel->gameObject().activeSelf());
}

TEST_F(GameControllerTest, GameOverEndsThePlayAndStoresIt) {
    h.prefs->SetString(GamePrefs::NICK_NAME_PREFS, "Ace");
    // A total from earlier plays, so the check shows that the new time is added to it and does not
    // replace it.
    GamePrefs::AddGameTime(100.f);
    BuildPlay();
    SkipWalkIn();
    Step(60, 0.05f);
    bm->score = 1234;
    // Read before the play ends, as this is the time that has to be added to the stored total.
    float played = gm->playTime();

    gm->SetGameOver();
    EXPECT_TRUE(gm->isGameEnd);
    EXPECT_TRUE(overPanel->showStart);
    EXPECT_TRUE(overPanel->gameObject().activeSelf());
    EXPECT_TRUE(hudPanel->hideStart);
    EXPECT_FALSE(shots->canShoot());
    EXPECT_NEAR(GamePrefs::GetAllGameTime(), 100.f + played, 1e-3);
    ASSERT_NE(MusicManager::Instance(), nullptr);
    // The music drops to half for the results; a play in progress has it at full volume.
    EXPECT_FLOAT_EQ(MusicManager::Instance()->targetVolume(), 0.5f);
    EXPECT_EQ(gameOver->scoreVal->text, "1234") << "the results are filled before the score book";
    // The score book is written within SetGameOver itself, so it can be read back without another
    // step.
    ASSERT_TRUE(h.files->Exists("/data/Scores.json"));
    auto doc = nlohmann::json::parse(h.files->files["/data/Scores.json"]);
    ASSERT_EQ(doc["scores"].size(), 1u);
    EXPECT_EQ(doc["scores"][0]["value1"], 1234.0);
    EXPECT_EQ(doc["scores"][0]["value3"], 1.0);
    EXPECT_EQ(doc["scores"][0]["gameMode"], "WAVES");
    EXPECT_EQ(doc["scores"][0]["userNick"], "Ace");

    // The director stands still from now on.
    float t = bm->timer;
    // SetGameOver does not remove the director, so its timer can still be read and must not move
    // in the half second that follows.
    Step(30);
    EXPECT_EQ(bm->timer, t);
}

TEST_F(GameControllerTest, TimeForBirdsStoresTheElapsedTimeNotTheCountdown) {
    StoreMode(GameMode::TIME_FOR_BIRDS);
    BuildPlay();
    SkipWalkIn();
    // Run the countdown out and let the dog end the play.
    ASSERT_TRUE(StepUntil([&] { return gm->isGameEnd; }, 2000, 0.1f));
    EXPECT_LE(bm->timer, 0.f);
    // In this mode timer runs down to zero while timer2 counts up. The stored value2 must be the
    // latter, or the score book would show a time of about zero.
    EXPECT_GT(bm->timer2, 29.f);
    auto doc = nlohmann::json::parse(h.files->files["/data/Scores.json"]);
    ASSERT_EQ(doc["scores"].size(), 1u);
    EXPECT_NEAR(doc["scores"][0]["value2"].get<double>(), bm->timer2, 1e-4);
    EXPECT_EQ(doc["scores"][0]["gameMode"], "TIME_FOR_BIRDS");
    EXPECT_EQ(doc["scores"][0]["value3"], 0.0);
}

TEST_F(GameControllerTest, StartPlaysGameMusicAndAsksForAnInterstitial) {
    // A device that has run the game before, two tries short of an ad.
    h.prefs->SetString(AdMobManager::ADMOB_GAMESTART_PREFS, "2026-01-01T00:00:00");
    // The ad manager exists before the play is built, so that it is there to be asked when the
    // controller starts.
    engine().CreateObject("AdMob")->AddComponent<AdMobManager>();
    // The stored count is 2 and the start of the play makes it 3, which reaches the pace and has
    // one ad created.
    h.prefs->SetFloat(AdMobManager::ADMOB_ADS_COUNT_PREFS, 2);
    h.ads->interstitialOutcome = headless::AdOutcome::Loaded;
    BuildPlay();
    Step();
    ASSERT_NE(MusicManager::Instance(), nullptr);
    EXPECT_FLOAT_EQ(MusicManager::Instance()->targetVolume(), 1.f);
    EXPECT_TRUE(log.Contains("CanShowAd: 3")) << "the play's start counts one try";
    ASSERT_EQ(h.ads->interstitialsCreated, 1) << "and, with the pace reached, preloads";

    gm->BackToMenu();
    // The ad is shown inside the call, before any frame of the scene change has run.
    EXPECT_EQ(h.ads->interstitialsShown, 1) << "the preloaded ad goes up before the next scene";
    EXPECT_EQ(loading->target(), "Menu");
    // The curtain closes first; the scene changes behind it.
    Step();
    EXPECT_EQ(engine().sceneName(), "Game");
    // The change is left some frames to come through, as the curtain has to close before the menu
    // replaces the game.
    ASSERT_TRUE(StepUntil([&] { return engine().sceneName() == "Menu"; }, 30));
    EXPECT_NE(engine().Find("AdMob"), nullptr) << "the ad manager is kept across scenes";
}

TEST_F(GameControllerTest, PlayAgainBuildsTheSceneAnew) {
    // MEDIUM moves the camera, which makes it visible if the second play were framed on top of the
    // first.
    StoreScreen(ScreenSize::MEDIUM);
    BuildPlay();
    SkipWalkIn();
    Step(30);
    bm->score = 500;
    gm->SetGameOver();
    gm->PlayAgain();
    // BuildPlay accounts for the first load, so a count of 2 means the scene has been built again.
    // What is read from here on must show the state of a fresh play.
    ASSERT_TRUE(StepUntil([&] { return engine().sceneLoads() == 2; }, 30));
    EXPECT_EQ(engine().sceneLoads(), 2);
    EXPECT_FALSE(gm->isGameEnd);
    EXPECT_EQ(bm->score, 0);
    EXPECT_EQ(gm->playTime(), 0.f);
    // MEDIUM raises the camera by 1 from its place in the scene; raising it from where the first
    // play left it would give 2.
    EXPECT_FLOAT_EQ(cameraObj->position().y, 1.f) << "framed once, from the scene's own camera";
    EXPECT_EQ(engine().FindAllWithTag("Bird").size(), 0u);
    // The first frame of the new scene starts the dog's walk-in again.
    Step();
    EXPECT_EQ(dog->state(), Dog::AnimationStatus::MOVE_1);
}

TEST_F(GameControllerTest, LockSoundOnlyByMessageAndOnlyWithSoundsOn) {
    BuildPlay();
    Step();
    // The sound is asked for by method name, and an empty error log shows that the message found
    // its receiver.
    gm->gameObject().SendMessage("PlaySudLock");
    EXPECT_EQ(PlaysOf("lock"), 1);
    EXPECT_EQ(log.CountErrors(), 0);
    float pitch = gm->sudLock->pitch();
    // The pitch is drawn anew within a range, so its bounds are checked and not one value.
    EXPECT_GE(pitch, 0.8f);
    EXPECT_LE(pitch, 1.f);
}

TEST_F(GameControllerTest, LockSoundSilentWhenSoundsWereOffAtStart) {
    // The switch has to be off before the play is built, since that is when the controller looks
    // at it.
    GamePrefs::SetCanPlaySounds(false);
    BuildPlay();
    Step();
    GamePrefs::SetCanPlaySounds(true);  // read once, on start
    gm->gameObject().SendMessage("PlaySudLock");
    EXPECT_EQ(PlaysOf("lock"), 0);
}

TEST_F(GameControllerTest, EndWaveAndNextWaveSwapPanelsAndShooting) {
    BuildPlay();
    SkipWalkIn();
    // Called directly instead of playing a wave to its end; the panels and the shooting lock
    // change within the call, without a step.
    gm->EndWave();
    EXPECT_TRUE(endPanel->showStart);
    EXPECT_TRUE(endWave->gameObject().activeSelf());
    EXPECT_TRUE(hudPanel->hideStart);
    EXPECT_FALSE(shots->canShoot());
    gm->NextWave();
    EXPECT_TRUE(endPanel->hideStart);
    EXPECT_TRUE(hudPanel->showStart);
    EXPECT_TRUE(shots->canShoot());
    // NextWave also moves the game on: the wave count goes from 1 to 2 and the dog sets out again.
    EXPECT_EQ(bm->wave, 2);
    EXPECT_EQ(dog->state(), Dog::AnimationStatus::MOVE_BACK);
}

// ---- screenshot sharing ----

TEST_F(GameControllerTest, ShareCapturesHandsOverAndRestoresThePausePanel) {
    BuildPlay();
    Step();
    gm->SetPause(true);
    Step(30);
    // A fixed clock makes the file name predictable. The one-digit month, day, minute and second
    // show that the parts are padded to two digits.
    h.clock->now = engine::DateTime::FromParts(2025, 3, 7, 21, 4, 9);
    gm->Share();
    gm->Share();  // a second tap while the first runs is ignored
    EXPECT_FALSE(pauseObj->activeSelf()) << "hidden for the capture";
    // The share finishes over the following frame: the picture is taken, the file is handed over
    // and the panel returns.
    Step();
    ASSERT_EQ(h.app->captures.size(), 1u);
    EXPECT_EQ(h.app->captures[0], "SKN-2025-03-07-210409.png");
    ASSERT_EQ(h.share->requests.size(), 1u);
    EXPECT_EQ(h.share->requests[0].filePath, "/data/SKN-2025-03-07-210409.png");
    EXPECT_EQ(h.share->requests[0].subject, "Skarnel");
    EXPECT_EQ(h.share->requests[0].mimeType, "image/png") << "the file is a PNG";
    EXPECT_TRUE(pauseObj->activeSelf());

    // The clock still stands at the same second, so the next names would repeat the first one
    // without a counter, which starts at 2.
    gm->Share();
    Step();
    gm->Share();
    Step();
    ASSERT_EQ(h.app->captures.size(), 3u) << "sharing is possible again";
    EXPECT_EQ(h.app->captures[1], "SKN-2025-03-07-210409-2.png")
        << "the same second never overwrites";
    EXPECT_EQ(h.app->captures[2], "SKN-2025-03-07-210409-3.png");
}

TEST_F(GameControllerTest, ShareHandsTheFileOnOnlyOnceTheCaptureIsWritten) {
    BuildPlay();
    Step();
    gm->SetPause(true);
    Step(30);
    h.clock->now = engine::DateTime::FromParts(2025, 3, 8, 9, 0, 0);
    // Holds the capture open until FinishCaptures, as when writing the file takes several frames.
    h.app->captureWaits = true;
    gm->Share();
    Step(3);
    ASSERT_EQ(h.app->captures.size(), 1u);
    EXPECT_TRUE(h.share->requests.empty()) << "no hand-over before the file is complete";
    EXPECT_FALSE(pauseObj->activeSelf()) << "the panel stays out of the picture meanwhile";
    // The first share has not ended yet, so this one is dropped and takes no second picture.
    gm->Share();
    EXPECT_EQ(h.app->captures.size(), 1u) << "still busy";
    h.app->FinishCaptures();
    // The finished capture is noticed in the next frame, and then the file goes out, the panel
    // returns and sharing is free again.
    Step();
    EXPECT_EQ(h.share->requests.size(), 1u);
    EXPECT_TRUE(pauseObj->activeSelf());
    EXPECT_FALSE(gm->isSharing());
}

// One way for a share to go wrong. handedOver is the number of requests that still reach the
// system: a refused request has been made and counts as 1, while a failed or silent capture leads
// to none.
struct ShareFailureCase {
    const char* name;
    bool captureWorks;
    bool captureAnswers;
    bool systemAccepts;
    size_t handedOver;
};

class ShareFailureTest : public testing_support::PlayTest,
                         public ::testing::WithParamInterface<ShareFailureCase> {};

TEST_P(ShareFailureTest, ShowsANoticeLogsOnceAndLeavesSharingPossible) {
    const ShareFailureCase& c = GetParam();
    BuildPlay();
    Step();
    gm->SetPause(true);
    Step(30);
    h.app->captureWorks = c.captureWorks;
    // A capture that never answers is one left waiting, hence the inverted flag.
    h.app->captureWaits = !c.captureAnswers;
    h.share->accept = c.systemAccepts;
    gm->Share();
    // Allows 8 s, since a capture that never reports ends only by running out of time. The
    // assertion after it, not this call, decides whether the share has ended.
    StepUntil([&] { return !gm->isSharing(); }, 60 * 8);
    ASSERT_FALSE(gm->isSharing()) << "the share ends even when the capture never reports";
    EXPECT_EQ(h.share->requests.size(), c.handedOver);
    EXPECT_TRUE(pauseObj->activeSelf());
    // Exactly one line, so a failure is neither silent nor logged again on each frame.
    EXPECT_EQ(log.CountErrors(), 1) << log.All();
    auto* notice = engine().FindComponent<ShareNotice>();
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->showing());
    EXPECT_EQ(notice->text(), ShareNotice::Text(ShareNotice::Kind::Failed, "EN"));

    // All three answers go back to working ones, so the next share can fail only through something
    // left over from the first.
    h.app->captureWorks = true;
    h.app->captureWaits = false;
    h.share->accept = true;
    gm->Share();
    Step();
    EXPECT_EQ(h.share->requests.size(), c.handedOver + 1) << "sharing stays possible";
}

// The name of each case becomes part of the test's name, where GoogleTest accepts letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Shares, ShareFailureTest,
    ::testing::Values(ShareFailureCase{"CaptureFailed", false, true, true, 0},
                      ShareFailureCase{"CaptureNeverAnswers", true, false, true, 0},
                      ShareFailureCase{"SystemRefused", true, true, false, 1}),
    [](const ::testing::TestParamInfo<ShareFailureCase>& i) { return std::string(i.param.name); });

TEST_F(GameControllerTest, ShareNoticeSaysWhereThePictureIs) {
    BuildPlay();
    Step();
    // When the system reports where it put the picture, the notice has to name that place to the
    // player.
    h.share->savedTo = "/home/player/Pictures/SKN-2026-12-23-120000.png";
    gm->Share();
    Step();
    auto* notice = engine().FindComponent<ShareNotice>();
    ASSERT_NE(notice, nullptr);
    EXPECT_NE(notice->text().find("/home/player/Pictures/SKN-2026-12-23-120000.png"),
              std::string::npos);
    // Ten seconds are more than the notice stays up, so running into the bound means that it did
    // not close.
    StepUntil([&] { return !notice->showing(); }, 60 * 10);
    EXPECT_FALSE(notice->showing()) << "it goes away by itself";
}

TEST_F(GameControllerTest, ASecondShareLeavesTheFirstSharesNoticeOutOfThePicture) {
    BuildPlay();
    Step();
    h.share->savedTo = "/home/player/Pictures/SKN-1.png";
    gm->Share();
    Step();
    auto* notice = engine().FindComponent<ShareNotice>();
    ASSERT_NE(notice, nullptr);
    // The object is kept at hand because its active state is what decides whether the notice can
    // be in a picture.
    engine::Object* box = &notice->gameObject();
    ASSERT_TRUE(box->activeSelf());
    Step(60);  // well within the notice's four seconds
    // With the capture held open, the hidden notice can be watched over several frames and not
    // just at the moment of the call.
    h.app->captureWaits = true;
    h.share->savedTo = "/home/player/Pictures/SKN-2.png";
    gm->Share();
    EXPECT_FALSE(box->activeSelf()) << "the folder path is not in the new picture";
    Step(3);
    EXPECT_FALSE(box->activeSelf()) << "nor while the capture is written";
    h.app->FinishCaptures();
    Step();
    EXPECT_TRUE(box->activeSelf());
    // The notice that returns belongs to the second share; bringing the old text back would point
    // to the wrong file.
    EXPECT_NE(notice->text().find("SKN-2.png"), std::string::npos);
}

TEST_F(GameControllerTest, RefusedShareStillRestoresThePanelAndAllowsAnotherShare) {
    BuildPlay();
    Step();
    // No pause comes before this share, so the panel was hidden to begin with and restoring it
    // means leaving it hidden.
    h.share->accept = false;
    gm->Share();
    Step();
    EXPECT_FALSE(pauseObj->activeSelf()) << "back as it was";
    EXPECT_EQ(log.CountErrors(), 1);
    h.share->accept = true;
    gm->Share();
    Step();
    // The refused request counts too, so the second share makes it two.
    EXPECT_EQ(h.share->requests.size(), 2u);
}

TEST_F(GameControllerTest, PausePanelComesBackAsItWasAfterAShare) {
    BuildPlay();
    Step();
    ASSERT_FALSE(pauseObj->activeSelf());
    gm->Share();
    Step(3);
    EXPECT_FALSE(pauseObj->activeSelf())
        << "a panel that never showed does not pop up over the results";

    // Now the panel has been shown once and closed by its own animation. A share must restore the
    // state it found, whichever way the panel came to be hidden.
    gm->SetPause(true);
    Step(30);
    gm->SetPause(false);
    Step(30);
    ASSERT_FALSE(pauseObj->activeSelf());
    gm->Share();
    Step();
    EXPECT_FALSE(pauseObj->activeSelf()) << "hidden by its animation, it stays hidden";
}

struct PausedPanelCase {
    const char* name;
    bool summary;  // else the results panel
};

// Two other panels can be up when the pause comes, the wave summary and the results; both must
// return after it.
class PauseOverAPanelTest : public testing_support::PlayTest,
                            public ::testing::WithParamInterface<PausedPanelCase> {};

TEST_P(PauseOverAPanelTest, ResumingBringsBackThePanelThatWasUpNotTheHud) {
    BuildPlay();
    SkipWalkIn();
    // The panel that is up before the pause and has to be up again after it.
    HudPanel* up = GetParam().summary ? endPanel : overPanel;
    if (GetParam().summary)
        gm->EndWave();
    else
        gm->SetGameOver();
    // Lets the HUD finish its hiding animation, so that a HUD seen later can only have been
    // brought back by the resume.
    Step(30);
    ASSERT_FALSE(hudPanel->gameObject().activeSelf());

    gm->SetPause(true);
    gm->SetPause(true);  // the window losing focus while paused changes nothing
    Step(30);
    EXPECT_TRUE(pauseObj->activeSelf());
    EXPECT_FALSE(up->gameObject().activeSelf()) << "the pause panel stands alone";

    gm->SetPause(false);
    Step(30);
    EXPECT_FALSE(hudPanel->gameObject().activeSelf()) << "the HUD stays hidden behind the panel";
    EXPECT_TRUE(up->gameObject().activeSelf());
    // The pause asked this panel to hide, and a request left standing would close it again after
    // its return.
    EXPECT_FALSE(up->hideStart);
    EXPECT_FALSE(pauseObj->activeSelf());
}

INSTANTIATE_TEST_SUITE_P(Panels, PauseOverAPanelTest,
                         ::testing::Values(PausedPanelCase{"Summary", true},
                                           PausedPanelCase{"Results", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- damaged settings ----

struct StoredCase {
    const char* name;
    // Mode and difficulty are raw ints, so values that no enumerator has can be put into the
    // store.
    int mode;
    int difficulty;
    float playTime;
    int errorLines;     // what the play says about them
    float totalBefore;  // the stored total as the play reads it
};

class DamagedSettingsTest : public testing_support::PlayTest,
                            public ::testing::WithParamInterface<StoredCase> {};

TEST_P(DamagedSettingsTest, APlayRunsInWavesOnEasyAndEndsWithAFiniteTotal) {
    const StoredCase& c = GetParam();
    // The settings are written straight into the store before the play is built, the way a damaged
    // file would present them.
    h.prefs->SetInt(GamePrefs::GAME_MODE_PREFS, c.mode);
    h.prefs->SetInt(GamePrefs::DIFFICULT_MODE_PREFS, c.difficulty);
    h.prefs->SetFloat(GamePrefs::ALL_GAME_TIME_PREFS, c.playTime);
    BuildPlay();
    EXPECT_EQ(h.prefs->GetInt(GamePrefs::GAME_MODE_PREFS), c.mode)
        << "the store keeps what it was given";
    // The director runs in the mode that PlayableMode makes of the stored number, while the store
    // itself is left as it was.
    EXPECT_EQ(bm->gameMode, PlayableMode(static_cast<GameMode>(c.mode)));
    SkipWalkIn();
    EXPECT_EQ(hud->leftLab->text,
              std::to_string(bm->birdStarted) + " / " + std::to_string(bm->birdCount))
        << "the counters of the waves mode";
    // Nobody shoots: the first wave is lost and the play ends.
    ASSERT_TRUE(StepUntil([&] { return gm->isGameEnd; }, 3000, 0.1f));
    EXPECT_EQ(bm->wave, 1);
    const float total = h.prefs->GetFloat(GamePrefs::ALL_GAME_TIME_PREFS);
    EXPECT_TRUE(std::isfinite(total));
    // An unusable total counts as 0, so the new one is just this play's time; the sound 12.5 has
    // it added on top. Adding to a stored NaN or infinity would never give a finite total again.
    EXPECT_NEAR(total, c.totalBefore + gm->playTime(), 1e-3);
    EXPECT_EQ(log.CountErrors(), c.errorLines) << log.All();
    auto doc = nlohmann::json::parse(h.files->files["/data/Scores.json"]);
    EXPECT_EQ(doc["scores"][0]["gameMode"], "WAVES");
    // Difficulties 0 to 2 keep their own name, as in ModeMinus1 with its 1, and others are
    // recorded as EASY.
    EXPECT_EQ(doc["scores"][0]["difficult"], c.difficulty >= 0 && c.difficulty <= 2
                                                 ? NameOf(static_cast<DifficultMode>(c.difficulty))
                                                 : "EASY");
}

// A damaged value costs one log line, so the last case, with all three damaged, expects three.
INSTANTIATE_TEST_SUITE_P(
    Stored, DamagedSettingsTest,
    ::testing::Values(
        StoredCase{"Sound", 0, 0, 12.5f, 0, 12.5f}, StoredCase{"Mode99", 99, 0, 0.f, 1, 0.f},
        StoredCase{"ModeMinus1", -1, 1, 0.f, 1, 0.f},
        StoredCase{"ModeIntMin", std::numeric_limits<int>::min(), 0, 0.f, 1, 0.f},
        StoredCase{"Difficulty7", 0, 7, 0.f, 1, 0.f},
        StoredCase{"DifficultyMinus3", 0, -3, 0.f, 1, 0.f},
        StoredCase{"PlayTimeInfinite", 0, 0, std::numeric_limits<float>::infinity(), 1, 0.f},
        StoredCase{"PlayTimeNaN", 0, 0, std::numeric_limits<float>::quiet_NaN(), 1, 0.f},
        StoredCase{"PlayTimeNegative", 0, 0, -40.f, 1, 0.f},
        StoredCase{"Everything", 99, 5, -1.f, 3, 0.f}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

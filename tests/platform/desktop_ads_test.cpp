/*
 * Drives the house ad network and the house video ads through a headless engine, covering
 * interstitials, a rewarded video, a banner and plain videos. A test asks for a load or a show,
 * steps a counted number of frames, then looks up overlay objects by name and checks what its
 * handlers recorded. Both ad services share one house object, so a change to its settings reaches
 * either of them. Buttons are pressed by calling their click handler, and keys go through the
 * headless input.
 */
#include "platform/desktop/desktop_ads.h"

#include <gtest/gtest.h>

#include "ads/AdMobManager.h"
#include "content/art.h"
#include "content/scenes.h"
#include "engine/engine.h"
#include "gameplay/GM_Game.h"
#include "model/GamePrefs.h"
#include "platform/headless/headless.h"

namespace {

using engine::VideoResult;

// Declaration order matters at teardown: members are destroyed in reverse, so the engine, declared
// last, goes first while the shared house ads and the headless handles still exist.
class HouseNetworkTest : public ::testing::Test {
  protected:
    HouseNetworkTest() {
        content::RegisterArt();
        desktop::HouseAdSettings s;
        // Half a second is 30 frames at the default step, so 20 frames fall short of a load and 40
        // are past it.
        s.loadSeconds = 0.5f;
        s.campaigns = {{"ad_waves", "https://a.example/", "Waves"},
                       {"ad_site", "https://b.example/", "Site"}};
        house = desktop::MakeHouseAds(s);
        engine::Platform p = headless::MakePlatform(&h);
        // The raw pointers are taken before ownership moves into the platform and from there into
        // the engine, so they are usable only while e lives.
        auto net = std::make_unique<desktop::HouseAdNetwork>(house);
        network = net.get();
        p.ads = std::move(net);
        auto vid = std::make_unique<desktop::HouseVideoAds>(house);
        video = vid.get();
        p.videoAds = std::move(vid);
        e = std::make_unique<engine::Engine>(std::move(p));
        e->CreateObject("MainCamera")->AddComponent<engine::Camera>();
    }
    // At the default dt 60 frames make one second, which is why waits are written as seconds times
    // 60.
    void Step(int n = 1, float dt = 1.f / 60.f) {
        for (int i = 0; i < n; ++i) e->Step(dt);
    }
    // Calls the handler directly, with no pointer position involved. The assertion ends only this
    // helper, so after a missing button the test fails but its later lines still run.
    void Tap(const char* name) {
        engine::Object* o = e->Find(name);
        ASSERT_NE(o, nullptr) << name;
        o->GetComponent<engine::Button>()->onClick();
    }
    desktop::HouseAdSettings& settings() { return desktop::SettingsOf(*house); }

    headless::Handles h{};
    std::shared_ptr<desktop::HouseAds> house;
    desktop::HouseAdNetwork* network = nullptr;
    desktop::HouseVideoAds* video = nullptr;
    std::unique_ptr<engine::Engine> e;
};

TEST_F(HouseNetworkTest, InterstitialLoadsInItsTimeAndClosesAfterTheWait) {
    auto ad = network->CreateInterstitial("unit");
    int loaded = 0, failed = 0, closed = 0;
    ad->SetHandlers(
        {[&] { ++loaded; }, [&](const std::string&) { ++failed; }, nullptr, [&] { ++closed; }});
    ad->Load({});
    Step(20);
    EXPECT_EQ(loaded, 0) << "a load takes its time";
    Step(20);
    EXPECT_EQ(loaded, 1);
    EXPECT_TRUE(ad->IsLoaded());
    ad->Show();
    ad.reset();  // dropped at once, as the manager does: the ad stays up
    Step();
    ASSERT_NE(e->Find("HouseInterstitial"), nullptr);
    EXPECT_EQ(e->Find("CloseAd"), nullptr) << "no close button for the first seconds";
    Tap("Picture");
    ASSERT_EQ(h.app->opened.size(), 1u);
    EXPECT_EQ(h.app->opened[0], "https://a.example/");
    // One frame has passed since the show; 120 more make 121, just over two seconds, by which time
    // the close button exists.
    Step(120);
    Tap("CloseAd");
    Step(2);
    EXPECT_EQ(e->Find("HouseInterstitial"), nullptr);
    EXPECT_EQ(failed, 0);
}

TEST_F(HouseNetworkTest, LoadsCanBeToldToFail) {
    network->SetFailLoads(true);
    auto ad = network->CreateInterstitial("unit");
    int failed = 0;
    ad->SetHandlers({nullptr, [&](const std::string&) { ++failed; }, nullptr, nullptr});
    ad->Load({});
    Step(40);
    EXPECT_EQ(failed, 1);
    EXPECT_FALSE(ad->IsLoaded());
    // Showing an ad whose load failed must put nothing on screen; the frame stepped afterwards
    // gives a wrongly made overlay the chance to appear.
    ad->Show();
    Step();
    EXPECT_EQ(e->Find("HouseInterstitial"), nullptr);
}

TEST_F(HouseNetworkTest, DestroyedAdHearsNothing) {
    auto ad = network->CreateInterstitial("unit");
    int calls = 0;
    ad->SetHandlers({[&] { ++calls; }, [&](const std::string&) { ++calls; }, nullptr, nullptr});
    ad->Load({});
    // The ad goes while its load is still running. Sixty frames are twice the load time, so a late
    // callback would have been counted.
    ad.reset();
    Step(60);
    EXPECT_EQ(calls, 0);
}

TEST_F(HouseNetworkTest, RewardedVideoSkippedOrWatchedToTheEnd) {
    engine::IRewardedVideo& rv = network->RewardedVideo();
    double reward = -1;
    int closed = 0;
    // The handler slots are loaded, failed, rewarded and closed, in that order, and unused ones
    // may be null. The starting value of -1 tells no reward apart from a reward of zero.
    rv.SetHandlers({nullptr, nullptr, [&](double a) { reward = a; }, [&] { ++closed; }});
    rv.Load({}, "unit");
    Step(40);
    ASSERT_TRUE(rv.IsLoaded());
    rv.Show();
    // 240 frames are four seconds; the 70 after them make 310, about 5.2 seconds, just past the
    // point where skipping is allowed.
    Step(60 * 4);
    EXPECT_EQ(e->Find("SkipVideo"), nullptr) << "not skippable in the first five seconds";
    Step(70);
    Tap("SkipVideo");
    Step(2);
    EXPECT_EQ(closed, 1);
    EXPECT_DOUBLE_EQ(reward, -1) << "skipped: no reward";

    // The same object is loaded again after its first show has closed.
    rv.Load({}, "unit");
    Step(40);
    rv.Show();
    // 605 frames are just over ten seconds. The reward comes when playback ends, before the player
    // closes the overlay, so the closed count must not move until the tap.
    Step(60 * 10 + 5);
    EXPECT_DOUBLE_EQ(reward, 10);
    EXPECT_EQ(closed, 1);
    Tap("CloseVideo");
    Step(2);
    EXPECT_EQ(closed, 2);
    EXPECT_EQ(e->Find("HouseRewardedVideo"), nullptr);
}

TEST_F(HouseNetworkTest, VideoNetworkReportsEachEndingOnce) {
    std::vector<VideoResult> results;
    settings().failVideos = true;
    video->Show([&](VideoResult r) { results.push_back(r); });
    ASSERT_EQ(results.size(), 1u) << "a failed show is reported during the request";
    EXPECT_EQ(results[0], VideoResult::Failed);

    settings().failVideos = false;
    video->Show([&](VideoResult r) { results.push_back(r); });
    Step(60 * 10 + 5);
    Tap("CloseVideo");
    Step();
    video->Show([&](VideoResult r) { results.push_back(r); });
    Step(60 * 6);
    Tap("SkipVideo");
    Step(2);
    // Comparing the whole list checks order and repeats together: an ending reported twice would
    // add a fourth entry.
    EXPECT_EQ(results, (std::vector<VideoResult>{VideoResult::Failed, VideoResult::Finished,
                                                 VideoResult::Skipped}));
}

TEST_F(HouseNetworkTest, BannerStripShowsHidesAndGoesWithItsObject) {
    auto banner = network->CreateBanner("unit", engine::AdPosition::Top);
    int loaded = 0;
    banner->SetHandlers({[&] { ++loaded; }, nullptr, nullptr, nullptr});
    banner->Load({});
    // A finished load brings the strip up by itself, without a call to Show.
    Step(40);
    EXPECT_EQ(loaded, 1);
    ASSERT_NE(e->Find("HouseBanner"), nullptr);
    // Hiding takes effect without a frame in between, and Show brings the strip back without
    // another load.
    banner->Hide();
    EXPECT_EQ(e->Find("HouseBanner"), nullptr);
    banner->Show();
    ASSERT_NE(e->Find("HouseBanner"), nullptr);
    banner.reset();
    Step();
    EXPECT_EQ(e->Find("HouseBanner"), nullptr);
}

// ---- the keyboard and the time under a full-screen ad ----

TEST_F(HouseNetworkTest, EscapeOrEnterClosesAnInterstitialOnceItsCloseButtonShows) {
    // Both keys go through the same round on one engine, so the second round also shows that the
    // first ad left nothing behind that stops a new one.
    for (bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "Enter");
        auto ad = network->CreateInterstitial("unit");
        int closed = 0;
        ad->SetHandlers({nullptr, nullptr, nullptr, [&] { ++closed; }});
        ad->Load({});
        Step(40);
        ad->Show();
        Step();
        auto press = [&] { escape ? h.input->Back() : h.input->Enter(); };
        press();
        Step();
        EXPECT_EQ(closed, 0) << "not before closing is allowed";
        EXPECT_NE(e->Find("HouseInterstitial"), nullptr);
        Step(120);
        press();
        Step(2);
        EXPECT_EQ(closed, 1);
        EXPECT_EQ(e->Find("HouseInterstitial"), nullptr);
        EXPECT_EQ(e->modalLayer(), nullptr) << "the keys are the game's again";
    }
}

TEST_F(HouseNetworkTest, EscapeSkipsAVideoOnceSkippableAndClosesItAtTheEnd) {
    std::vector<VideoResult> results;
    video->Show([&](VideoResult r) { results.push_back(r); });
    Step(60);
    h.input->Back();
    Step();
    EXPECT_TRUE(results.empty()) << "not skippable yet";
    // 361 frames have now passed, about six seconds, so the key that did nothing after one second
    // skips.
    Step(60 * 5);
    h.input->Back();
    Step(2);
    video->Show([&](VideoResult r) { results.push_back(r); });
    Step(60 * 10 + 5);
    // Past the ten-second end the key closes the video, and the result is Finished rather than
    // Skipped.
    h.input->Enter();
    Step(2);
    EXPECT_EQ(results, (std::vector<VideoResult>{VideoResult::Skipped, VideoResult::Finished}));
    EXPECT_EQ(e->Find("HouseVideo"), nullptr);
}

TEST_F(HouseNetworkTest, TheOverlaysWordsAreThePlayersLanguage) {
    // Handing the key back unchanged stands for no translation, which is how the skip button below
    // keeps its built-in text.
    settings().translate = [](const std::string& key) -> std::string {
        if (key == "AD_CLOSE") return "Zamknij X";
        if (key == "AD_TAG") return "Reklama";
        if (key == "AD_VIDEO_ENDS_IN") return "Film kończy się za {n} s";
        return key;  // unknown: the English word stays
    };
    auto label = [&](const char* name) {
        engine::Object* o = e->Find(name);
        return o ? o->GetComponentInChildren<engine::Label>()->text : std::string("<none>");
    };
    auto ad = network->CreateInterstitial("unit");
    ad->Load({});
    Step(40);
    ad->Show();
    Step(121);
    EXPECT_EQ(label("CloseAd"), "Zamknij X");
    EXPECT_EQ(label("AdTag"), "Reklama");
    h.input->Back();
    Step(2);
    video->Show(nullptr);
    // 360 frames use up six of the ten seconds, so {n} becomes 4.
    Step(60 * 6);
    EXPECT_EQ(label("Countdown"), "Film kończy się za 4 s");
    EXPECT_EQ(label("SkipVideo"), "Skip >>");
}

// The play after an end-of-play ad does not start (nor does its clock run)
// until the ad is closed, as on a phone, where the ad stops the game.
TEST_F(HouseNetworkTest, AnEndOfPlayAdHoldsTheGameUnderItUntilClosed) {
    content::RegisterScenes(*e);
    // The name, mode and stored date are set before the scene loads, so the play starts with them
    // in place.
    GamePrefs::SetNickName("Ola");
    GamePrefs::SetGameMode(GameMode::TIME_FOR_BIRDS);
    h.prefs->SetString(AdMobManager::ADMOB_GAMESTART_PREFS, "2020-01-01T00:00:00.0000000");
    ASSERT_TRUE(e->LoadSceneNow("Game"));
    Step(60 * 12);  // the dog's walk-in, and the play has begun
    auto* gm = e->FindComponent<GM_Game>("_GM");
    ASSERT_NE(gm, nullptr);
    AdMobManager::Instance()->LoadInterstitialAd(AdMobManager::InterstitialAdMode::ModeA);
    Step(40);
    const long long loads = e->sceneLoads();
    gm->PlayAgain();
    Step();
    ASSERT_NE(e->Find("HouseInterstitial"), nullptr);
    const float clock = gm->playTime();
    // Thirteen seconds is longer than the twelve given to the first play to get going, so a play
    // started under the ad would show in the load count or the clock.
    Step(60 * 13);
    EXPECT_EQ(e->sceneLoads(), loads) << "no new play under the ad";
    EXPECT_FLOAT_EQ(gm->playTime(), clock) << "nor a clock running";
    h.input->Back();
    Step();
    ASSERT_EQ(e->Find("HouseInterstitial"), nullptr);
    // Waits at most two seconds but stops at the first new load, so the new clock has hardly run
    // when it is read. The exact count below also rules out a double load.
    for (int i = 0; i < 120 && e->sceneLoads() == loads; ++i) Step();
    ASSERT_EQ(e->sceneLoads(), loads + 1);
    Step();
    // The object found earlier belonged to the previous scene, so it has to be looked up again.
    auto* next = e->FindComponent<GM_Game>("_GM");
    ASSERT_NE(next, nullptr);
    EXPECT_LT(next->playTime(), 2.f) << "the new play starts with its own clock at the start";
}

TEST_F(HouseNetworkTest, OverlayOutlivesSceneLoads) {
    // This scene creates only a camera, so an overlay found after the load must have been carried
    // over from before it.
    e->RegisterScene("Other", [](engine::Engine& en) {
        en.CreateObject("MainCamera")->AddComponent<engine::Camera>();
    });
    auto ad = network->CreateInterstitial("unit");
    ad->Load({});
    Step(40);
    ad->Show();
    e->LoadScene("Other");
    Step(2);
    EXPECT_NE(e->Find("HouseInterstitial"), nullptr);
}

}  // namespace

#include "platform/desktop/desktop_ads.h"

#include <gtest/gtest.h>

#include "content/art.h"
#include "engine/engine.h"
#include "platform/headless/headless.h"

namespace {

using engine::VideoResult;

class HouseNetworkTest : public ::testing::Test {
  protected:
    HouseNetworkTest() {
        content::RegisterArt();
        desktop::HouseAdSettings s;
        s.loadSeconds = 0.5f;
        s.campaigns = {{"ad_waves", "https://a.example/", "Waves"},
                       {"ad_site", "https://b.example/", "Site"}};
        house = desktop::MakeHouseAds(s);
        engine::Platform p = headless::MakePlatform(&h);
        auto net = std::make_unique<desktop::HouseAdNetwork>(house);
        network = net.get();
        p.ads = std::move(net);
        auto vid = std::make_unique<desktop::HouseVideoAds>(house);
        video = vid.get();
        p.videoAds = std::move(vid);
        e = std::make_unique<engine::Engine>(std::move(p));
        e->CreateObject("MainCamera")->AddComponent<engine::Camera>();
    }
    void Step(int n = 1, float dt = 1.f / 60.f) {
        for (int i = 0; i < n; ++i) e->Step(dt);
    }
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
    ad->Show();
    Step();
    EXPECT_EQ(e->Find("HouseInterstitial"), nullptr);
}

TEST_F(HouseNetworkTest, DestroyedAdHearsNothing) {
    auto ad = network->CreateInterstitial("unit");
    int calls = 0;
    ad->SetHandlers({[&] { ++calls; }, [&](const std::string&) { ++calls; }, nullptr, nullptr});
    ad->Load({});
    ad.reset();
    Step(60);
    EXPECT_EQ(calls, 0);
}

TEST_F(HouseNetworkTest, RewardedVideoSkippedOrWatchedToTheEnd) {
    engine::IRewardedVideo& rv = network->RewardedVideo();
    double reward = -1;
    int closed = 0;
    rv.SetHandlers({nullptr, nullptr, [&](double a) { reward = a; }, [&] { ++closed; }});
    rv.Load({}, "unit");
    Step(40);
    ASSERT_TRUE(rv.IsLoaded());
    rv.Show();
    Step(60 * 4);
    EXPECT_EQ(e->Find("SkipVideo"), nullptr) << "not skippable in the first five seconds";
    Step(70);
    Tap("SkipVideo");
    Step(2);
    EXPECT_EQ(closed, 1);
    EXPECT_DOUBLE_EQ(reward, -1) << "skipped: no reward";

    rv.Load({}, "unit");
    Step(40);
    rv.Show();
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
    EXPECT_EQ(results, (std::vector<VideoResult>{VideoResult::Failed, VideoResult::Finished,
                                                 VideoResult::Skipped}));
}

TEST_F(HouseNetworkTest, BannerStripShowsHidesAndGoesWithItsObject) {
    auto banner = network->CreateBanner("unit", engine::AdPosition::Top);
    int loaded = 0;
    banner->SetHandlers({[&] { ++loaded; }, nullptr, nullptr, nullptr});
    banner->Load({});
    Step(40);
    EXPECT_EQ(loaded, 1);
    ASSERT_NE(e->Find("HouseBanner"), nullptr);
    banner->Hide();
    EXPECT_EQ(e->Find("HouseBanner"), nullptr);
    banner->Show();
    ASSERT_NE(e->Find("HouseBanner"), nullptr);
    banner.reset();
    Step();
    EXPECT_EQ(e->Find("HouseBanner"), nullptr);
}

TEST_F(HouseNetworkTest, OverlayOutlivesSceneLoads) {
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

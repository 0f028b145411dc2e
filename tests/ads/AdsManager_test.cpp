/*
 * Checks when the video ad manager asks its network for an ad and when it falls back on the house
 * panel in the scene. A try passes on a stored count or on the time since the last show, and the
 * video then goes to the network if that is supported. The house panel takes over when it is not,
 * or when the network fails during the request itself. The fake network counts its shows, which
 * tells the two paths apart.
 */
#include "ads/AdsManager.h"

#include <gtest/gtest.h>

#include "content/ads_content.h"
#include "content/art.h"
#include "support/harness.h"

namespace {

using engine::DateTime;
using engine::VideoResult;
using Status = AdsManager::OfflineStatus;

class VideoAdsTest : public testing_support::EngineTest {
  protected:
    VideoAdsTest() {
        content::RegisterArt();
        h.clock->now = DateTime::FromParts(2026, 12, 23, 12, 0, 0);
        engine::Object* cam = engine().CreateObject("MainCamera");
        cam->AddComponent<engine::Camera>();
        engine::Object* canvas = engine().CreateObject("Canvas");
        canvas->AddComponent<engine::RectTransform>();
        canvas->AddComponent<engine::Canvas>();
        content::AddAdPanel(canvas);
    }
    AdsManager* Make(bool supported) {
        // Set before the component is added, so that the manager finds the network's support
        // already settled when it starts.
        h.videoAds->supported = supported;
        auto* m = engine().CreateObject("AdsManager")->AddComponent<AdsManager>();
        m->adsList = {engine::Sprites().Get("ad_waves")};
        m->adsLinks = {"https://a.example/"};
        return m;
    }
    float Count() const { return h.prefs->GetFloat(AdsManager::VIDEO_ADS_COUNT_PREFS); }
    void Advance(double s) { h.clock->now = h.clock->now.AddSeconds(s); }
};

struct PaceCase {
    const char* name;
    float stored;
    double secondsLater;
    float weight;
    bool passes;
    float storedAfter;
};

class VideoPaceTest : public VideoAdsTest, public ::testing::WithParamInterface<PaceCase> {};

TEST_P(VideoPaceTest, CountAndClock) {
    const PaceCase& c = GetParam();
    // Start-up stamps the last show with the current time, so the row's seconds count from here.
    AdsManager* m = Make(true);
    h.prefs->SetFloat(AdsManager::VIDEO_ADS_COUNT_PREFS, c.stored);
    Advance(c.secondsLater);
    EXPECT_EQ(m->CanShowAd(c.weight), c.passes);
    EXPECT_FLOAT_EQ(Count(), c.storedAfter);
}

// The limit is a count of 5 or 450 seconds: 4 + 1 passes at once, while 3 + 1 = 4 waits at 449
// seconds and passes at 450. A refused sum below zero is stored as 0, so 1 - 3 gives 0 here where
// AdMobManager keeps -2.
INSTANTIATE_TEST_SUITE_P(Rows, VideoPaceTest,
                         ::testing::Values(PaceCase{"FourAndOnePassesAtOnce", 4, 1, 1, true, 0},
                                           PaceCase{"ThreeAndOneWaits", 3, 449, 1, false, 4},
                                           PaceCase{"ThreeAndOneAfter450s", 3, 450, 1, true, 0},
                                           PaceCase{"BelowZeroStoredClamped", 1, 0, -3, false, 0}),
                         [](const ::testing::TestParamInfo<PaceCase>& i) {
                             return std::string(i.param.name);
                         });

TEST_F(VideoAdsTest, AddClampsToFiveAndUnreadableLastShowPasses) {
    AdsManager* m = Make(true);
    m->AddAdsCount(9);
    EXPECT_FLOAT_EQ(Count(), 5.f);
    m->ResetAdsCount();
    h.prefs->SetString(AdsManager::VIDEO_ADS_LASTSHOW_PREFS, "not a date");
    EXPECT_TRUE(m->CanShowAd(0));
    EXPECT_EQ(h.prefs->GetString(AdsManager::VIDEO_ADS_LASTSHOW_PREFS), h.clock->now.ToIso());
}

TEST_F(VideoAdsTest, UnsupportedNetworkAlwaysShowsTheHousePanel) {
    AdsManager* m = Make(false);
    EXPECT_FALSE(m->isSupportedVideoAds);
    for (int i = 0; i < 3; ++i) {
        // Put back by hand, so each round proves that the call itself opened the panel.
        m->offlineStatus = Status::HIDE;
        m->ShowVideoAd();
        EXPECT_EQ(m->offlineStatus, Status::SHOWING);
    }
    EXPECT_EQ(h.videoAds->shows, 0);
}

struct ResultCase {
    const char* name;
    VideoResult result;
    bool duringShow;
    bool housePanel;
};

class VideoResultTest : public VideoAdsTest, public ::testing::WithParamInterface<ResultCase> {};

// A failure that comes inside the show call brings the panel; the same failure coming later is
// logged but leaves the panel hidden.
TEST_P(VideoResultTest, OnlyAFailureDuringTheRequestBringsTheHouseAd) {
    const ResultCase& c = GetParam();
    AdsManager* m = Make(true);
    h.videoAds->result = c.result;
    h.videoAds->answerDuringShow = c.duringShow;
    m->ShowVideoAd();
    if (!c.duringShow) h.videoAds->Answer();
    Step(2);
    EXPECT_EQ(h.videoAds->shows, 1);
    EXPECT_EQ(m->offlineStatus != Status::HIDE, c.housePanel);
    EXPECT_TRUE(log.Contains(std::string("result: ") + engine::NameOf(c.result)));
}

INSTANTIATE_TEST_SUITE_P(
    Results, VideoResultTest,
    ::testing::Values(ResultCase{"FailedDuring", VideoResult::Failed, true, true},
                      ResultCase{"FailedAfter", VideoResult::Failed, false, false},
                      ResultCase{"Finished", VideoResult::Finished, true, false},
                      ResultCase{"Skipped", VideoResult::Skipped, false, false}),
    [](const ::testing::TestParamInfo<ResultCase>& i) { return std::string(i.param.name); });

TEST_F(VideoAdsTest, TryShowFollowsThePace) {
    AdsManager* m = Make(true);
    h.videoAds->result = VideoResult::Finished;
    EXPECT_FALSE(m->TryShowVideoAd(1));
    EXPECT_EQ(h.videoAds->shows, 0);
    // The refused try left 1 in the count, so a weight of 4 makes exactly 5.
    EXPECT_TRUE(m->TryShowVideoAd(4));
    EXPECT_EQ(h.videoAds->shows, 1);
}

TEST_F(VideoAdsTest, OfflineAdOpensAtOnceAndClosesWithAnimation) {
    AdsManager* m = Make(false);
    m->ShowOfflineAd();
    Step(1, 0.1f);
    m->CloseOfflineAd();
    EXPECT_EQ(m->offlineStatus, Status::HIDING);
    Step(1, 0.6f);
    EXPECT_EQ(m->offlineStatus, Status::HIDE);
    m->ShowOfflineAd();
    // Opening the ad hides the panel at once, without the closing animation.
    m->OpenOfflineAd();
    EXPECT_EQ(m->offlineStatus, Status::HIDE);
    ASSERT_EQ(h.app->opened.size(), 1u);
    // With no pictures left the next call logs an error; the shows before it logged none.
    m->adsList.clear();
    m->ShowOfflineAd();
    EXPECT_EQ(log.CountErrors(), 1);
}

}  // namespace

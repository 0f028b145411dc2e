/*
 * Follows the house ad from the pick of a picture to its closing or its link. The manager holds
 * the state and runs the grow and shrink animations, while the panel in the scene blocks closing
 * for seven seconds and passes taps back to the manager. Picture and link share one index, so both
 * lists must be filled in the same order. Sizes are checked after single frames of a chosen
 * length, which makes the points in between predictable.
 */
#include "ads/MirvoAdsManager.h"

#include <gtest/gtest.h>

#include "ads/AdOffline.h"
#include "content/ads_content.h"
#include "content/art.h"
#include "support/harness.h"

namespace {

using Status = MirvoAdsManager::OfflineStatus;

class HouseAdsTest : public testing_support::EngineTest {
  protected:
    HouseAdsTest() {
        content::RegisterArt();
        engine::Object* cam = engine().CreateObject("MainCamera");
        cam->AddComponent<engine::Camera>();
        canvas = engine().CreateObject("Canvas");
        canvas->AddComponent<engine::RectTransform>();
        canvas->AddComponent<engine::Canvas>();
        panel = content::AddAdPanel(canvas);
        offline = panel->GetComponent<AdOffline>();
        image = panel->GetComponent<engine::Image>();
        mirvo = engine().CreateObject("MirvoAdsManager")->AddComponent<MirvoAdsManager>();
        for (const char* s : {"ad_waves", "ad_time", "ad_site"})
            mirvo->adsList.push_back(engine::Sprites().Get(s));
        mirvo->adsLinks = {"https://a.example/", "https://b.example/", "https://c.example/"};
        // A first frame runs so that the panel's components have started and it is hidden before a
        // test begins.
        Step();
    }
    float Scale() const { return panel->localScale().x; }

    engine::Object* canvas = nullptr;
    engine::Object* panel = nullptr;
    AdOffline* offline = nullptr;
    engine::Image* image = nullptr;
    MirvoAdsManager* mirvo = nullptr;
};

// Scale and alpha run together from 0 to 1: both are 0.5 at 0.25 seconds and stay at 1 after 0.55.
TEST_F(HouseAdsTest, PanelGrowsAndFadesInOverHalfASecond) {
    EXPECT_FLOAT_EQ(Scale(), 0.f) << "hidden until shown";
    mirvo->ShowAd();
    EXPECT_EQ(mirvo->offlineStatus, Status::SHOWING);
    EXPECT_FLOAT_EQ(Scale(), 1.f) << "set to full size at once, then grown from the first frame";
    EXPECT_EQ(image->sprite, mirvo->adsList[size_t(mirvo->randAd)]);
    EXPECT_TRUE(offline->blocked);
    Step(1, 0.25f);
    EXPECT_NEAR(Scale(), 0.5f, 1e-5f);
    EXPECT_NEAR(image->color.a, 0.5f, 1e-5f);
    Step(1, 0.3f);
    EXPECT_EQ(mirvo->offlineStatus, Status::SHOW);
    EXPECT_FLOAT_EQ(Scale(), 1.f);
    EXPECT_FLOAT_EQ(image->color.a, 1.f);
    Step(5);
    EXPECT_FLOAT_EQ(Scale(), 1.f) << "nothing moves while shown";
}

TEST_F(HouseAdsTest, CloseIsBlockedForSevenSecondsWhileTheIconFills) {
    mirvo->ShowAd();
    Step(30, 0.1f);  // 3 s
    offline->CloseOfflineAd();
    Step();
    EXPECT_EQ(mirvo->offlineStatus, Status::SHOW) << "a close tap at 3 s does nothing";
    // 30 frames of 0.1 second and the default one of 1/60 make 3.017 of 7 seconds, a fill of
    // 0.431.
    EXPECT_NEAR(offline->closeIcon->fillAmount, (3.f + 1.f / 60.f) / 7.f, 1e-3f);
    // 4.1 seconds more bring the total to about 7.12, past the end of the block.
    Step(41, 0.1f);
    EXPECT_FALSE(offline->blocked);
    EXPECT_FLOAT_EQ(offline->closeIcon->fillAmount, 1.f);
    offline->CloseOfflineAd();
    EXPECT_EQ(mirvo->offlineStatus, Status::HIDING);
    Step(1, 0.25f);
    EXPECT_NEAR(Scale(), 0.5f, 1e-5f);
    Step(1, 0.3f);
    EXPECT_EQ(mirvo->offlineStatus, Status::HIDE);
    EXPECT_FLOAT_EQ(Scale(), 0.f);
    EXPECT_TRUE(h.app->opened.empty());
}

TEST_F(HouseAdsTest, TapOnThePictureHidesAtOnceAndOpensItsLink) {
    mirvo->ShowAd();
    Step(1, 0.1f);
    offline->ShowAd();
    EXPECT_EQ(mirvo->offlineStatus, Status::HIDE);
    EXPECT_FLOAT_EQ(Scale(), 0.f);
    ASSERT_EQ(h.app->opened.size(), 1u);
    EXPECT_EQ(h.app->opened[0], mirvo->adsLinks[size_t(mirvo->randAd)]);
}

// The shrink starts from full size, not from the 0.2 reached so far, so 0.1 second later the scale
// is 1 - 0.2 = 0.8.
TEST_F(HouseAdsTest, CloseDuringShowingJumpsToFullSizeAndShrinks) {
    mirvo->ShowAd();
    Step(1, 0.1f);
    EXPECT_NEAR(Scale(), 0.2f, 1e-5f);
    mirvo->CloseAd();
    Step(1, 0.1f);
    EXPECT_NEAR(Scale(), 0.8f, 1e-5f);
}

TEST_F(HouseAdsTest, EveryShowPicksAgainAndRestartsTheBlock) {
    std::set<int> seen;
    for (int i = 0; i < 40; ++i) {
        mirvo->ShowAd();
        seen.insert(mirvo->randAd);
        Step(1, 0.5f);
    }
    EXPECT_EQ(seen.size(), 3u) << "every picture comes up";
    EXPECT_TRUE(offline->blocked);
    EXPECT_NEAR(offline->timer, 7.f - 0.5f, 1e-4f);

    // With one picture left, a pick kept from the longer list would be out of range.
    mirvo->adsList.resize(1);
    for (int i = 0; i < 5; ++i) {
        mirvo->ShowAd();
        EXPECT_EQ(mirvo->randAd, 0);
    }
}

TEST_F(HouseAdsTest, MissingPicturesPanelOrLinkChangeNothing) {
    mirvo->adsList.clear();
    mirvo->ShowAd();
    EXPECT_TRUE(log.Contains("MirvoAdsManager-ShowOfflineAd: offline ads is empty;"));
    EXPECT_EQ(mirvo->offlineStatus, Status::HIDE);

    mirvo->adsList = {engine::Sprites().Get("ad_waves"), engine::Sprites().Get("ad_time")};
    mirvo->adsLinks = {"https://a.example/"};
    // Index 1 is valid for the pictures but past the end of the links.
    mirvo->randAd = 1;
    mirvo->OpenAd();
    EXPECT_TRUE(h.app->opened.empty()) << "a picture without a link opens nothing";

    engine().Destroy(panel);
    Step();
    mirvo->ShowAd();
    EXPECT_EQ(mirvo->offlineStatus, Status::HIDE) << "no panel in the scene: nothing shown";
}

TEST_F(HouseAdsTest, PanelGoneWithItsSceneMidAnimation) {
    mirvo->ShowAd();
    engine().Destroy(panel);
    // 40 frames of 1/60 second are 0.67 seconds, enough for the half-second animation to end.
    Step(40);
    EXPECT_EQ(mirvo->offlineStatus, Status::SHOW) << "the state runs to its end without the panel";
}

TEST_F(HouseAdsTest, NamedMessagesReachTheManagerByItsName) {
    mirvo->ShowAd();
    Step(1, 8.f);
    panel->GetComponent<engine::Button>()->onClick();
    EXPECT_EQ(h.app->opened.size(), 1u);
    EXPECT_EQ(offline->captions.size(), content::HouseCampaigns().size());
}

TEST_F(HouseAdsTest, CaptionFollowsThePicture) {
    // This picture now has index 0 instead of 2, so the caption must be found by the picture and
    // not by its place in the list.
    mirvo->adsList = {engine::Sprites().Get("ad_site")};
    mirvo->ShowAd();
    Step();
    engine::Label* caption = offline->caption.get();
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->text, "More games at our site");
}

}  // namespace

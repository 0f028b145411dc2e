// The house ads in the real scenes: the menu's "More from us", the panel's
// real taps, the managers kept across scene loads.
#include "content/ads_content.h"

#include <gtest/gtest.h>

#include "ads/AdMobManager.h"
#include "ads/AdOffline.h"
#include "ads/AdsManager.h"
#include "ads/MirvoAdsManager.h"
#include "scenes/UIFocus.h"
#include "support/menu_fixture.h"

namespace {

using Status = MirvoAdsManager::OfflineStatus;

class HouseAdsInScenesTest : public testing_support::MenuTest {};

// Runs the same test once per scene; the parameter is the scene's name.
class MoreFromUsTest : public testing_support::MenuTest,
                       public ::testing::WithParamInterface<const char*> {};

TEST_P(MoreFromUsTest, OpensThePanelAndItsTapsWork) {
    Open(GetParam());
    MirvoAdsManager* m = MirvoAdsManager::Instance();
    ASSERT_NE(m, nullptr);
    // The manager's pictures and the campaigns are matched by position: randAd picks the picture
    // and also indexes the campaign list for the link. Both must have the same length and order.
    EXPECT_EQ(m->adsList.size(), content::HouseCampaigns().size());
    EXPECT_GE(m->adsList.size(), 3u);
    for (const engine::Sprite* s : m->adsList) EXPECT_NE(s, nullptr);
    Tap("MoreFromUsButton");
    EXPECT_EQ(m->offlineStatus, Status::SHOWING);
    Step(40);
    EXPECT_EQ(m->offlineStatus, Status::SHOW);
    Tap("AdCloseButton");
    EXPECT_EQ(m->offlineStatus, Status::SHOW) << "blocked for the first seconds";
    Step(60 * 7);
    Tap("AdCloseButton");
    EXPECT_EQ(m->offlineStatus, Status::HIDING);
    Step(40);
    EXPECT_EQ(m->offlineStatus, Status::HIDE);

    Tap("MoreFromUsButton");
    Step(40);
    // Unlike the close button, a tap on the picture works without the long wait, and the status
    // goes to HIDE without a HIDING phase to step through.
    Tap("AdPanel");
    EXPECT_EQ(m->offlineStatus, Status::HIDE);
    ASSERT_EQ(h.app->opened.size(), 1u);
    EXPECT_EQ(h.app->opened[0], content::HouseCampaigns()[size_t(m->randAd)].link);
}

INSTANTIATE_TEST_SUITE_P(Scenes, MoreFromUsTest, ::testing::Values("Menu", "Scores"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                             // Names the test after its scene instead of a number. GoogleTest
                             // accepts only letters, digits and underscores here, so a scene name
                             // with a space would not do.
                             return std::string(i.param);
                         });

// The video manager's house ad in place of a video: the panel's close and tap
// are its own, and the link is that of the picture it picked.
TEST_F(HouseAdsInScenesTest, TheVideoFallbacksPanelClosesAndOpensItsOwnPicturesLink) {
    Open("Menu");
    AdsManager* video = AdsManager::Instance();
    MirvoAdsManager* house = MirvoAdsManager::Instance();
    ASSERT_TRUE(video && house);
    // Without this the call below could try a real video instead of falling back to the house ad.
    ASSERT_FALSE(video->isSupportedVideoAds);
    const int n = int(content::HouseCampaigns().size());
    video->ShowVideoAd();
    // With three campaigns and video->randAd at 2, this gives 0. The two managers then always
    // point at different links, so the opened one tells which of them answered.
    house->randAd = (video->randAd + 1) % n;  // the other manager remembers another picture
    Step(60 * 8);
    Tap("AdCloseButton");
    EXPECT_EQ(video->offlineStatus, Status::HIDING) << "the close button closes it";
    Step(40);
    EXPECT_EQ(video->offlineStatus, Status::HIDE);
    EXPECT_EQ(Obj("AdPanel")->localScale().x, 0.f);

    video->ShowVideoAd();
    // Showing the ad again may pick another picture, so the difference is set up anew after it.
    house->randAd = (video->randAd + 1) % n;
    Step(40);
    Tap("AdPanel");
    EXPECT_EQ(video->offlineStatus, Status::HIDE);
    ASSERT_EQ(h.app->opened.size(), 1u);
    EXPECT_EQ(h.app->opened[0], content::HouseCampaigns()[size_t(video->randAd)].link);
    EXPECT_EQ(house->offlineStatus, Status::HIDE) << "the house-ads manager was not involved";
}

TEST_F(HouseAdsInScenesTest, ThePanelOwnsTheKeysAndTheScreenUnderIt) {
    Open("Menu");
    MirvoAdsManager* m = MirvoAdsManager::Instance();
    auto* keys = engine().FindComponent<UIFocus>("Canvas");
    ASSERT_TRUE(m && keys);
    h.input->Tab();
    Step();
    engine::Button* ring = keys->focused();
    ASSERT_NE(ring, nullptr);
    Tap("MoreFromUsButton");
    Step(40);
    ASSERT_EQ(m->offlineStatus, Status::SHOW);
    // Read again because the tap on the button may have moved the focus; this is the state the
    // keys must leave alone.
    ring = keys->focused();
    for (int i = 0; i < 3; ++i) {
        h.input->Tab();
        Step();
        h.input->Enter();
        Step();
        h.input->Space();
        Step();
    }
    EXPECT_EQ(keys->focused(), ring) << "the menu under the panel heard no key";
    // The site button's corner below the picture.
    ASSERT_TRUE(engine::ScreenRectOf(*Obj("SiteButton")->GetComponent<engine::RectTransform>())
                    .Contains({40, 20}));
    // The point was just shown to lie on the site button, so an empty list means the tap was
    // stopped, not that it missed.
    TapScreen({40, 20});
    Step();
    EXPECT_TRUE(h.app->opened.empty()) << "nor a tap: the veil is over it";
    PressBack();
    Step();
    EXPECT_EQ(m->offlineStatus, Status::SHOW) << "closing is not allowed yet";
    Step(60 * 7);
    PressBack();
    Step();
    EXPECT_EQ(m->offlineStatus, Status::HIDING);
    Step(40);
    EXPECT_EQ(engine().Find("AdVeil"), nullptr) << "the veil goes with the panel";
    EXPECT_EQ(engine().modalLayer(), nullptr);
    h.input->Tab();
    Step();
    EXPECT_NE(keys->focused(), ring) << "the keys are the menu's again";

    Tap("MoreFromUsButton");
    Step(60 * 8);
    // The Enter presses in the loop above came too soon after opening to close the panel; here the
    // wait is over.
    h.input->Enter();
    Step();
    EXPECT_EQ(m->offlineStatus, Status::HIDING) << "Enter closes it too";
}

TEST_F(HouseAdsInScenesTest, ManagersAreSingleAndKeptFromSceneToScene) {
    Open("Game");
    AdMobManager* admob = AdMobManager::Instance();
    AdsManager* video = AdsManager::Instance();
    MirvoAdsManager* house = MirvoAdsManager::Instance();
    ASSERT_TRUE(admob && video && house);
    engine().LoadScene("Menu");
    // The load is only requested above; these steps let it happen and give duplicates from the new
    // scene time to go.
    Step(3);
    EXPECT_EQ(AdMobManager::Instance(), admob);
    EXPECT_EQ(AdsManager::Instance(), video);
    EXPECT_EQ(MirvoAdsManager::Instance(), house);
    int copies = 0;
    for (engine::Object* r : engine().roots())
        copies += r->name() == "AdMobManager" || r->name() == "AdsManager" ||
                  r->name() == "MirvoAdsManager";
    // One root for each of the three managers; a surviving duplicate would make it four.
    EXPECT_EQ(copies, 3);
    // The ads service is also set up once, not again for the second scene.
    EXPECT_EQ(h.ads->initializedWith.size(), 1u);
}

}  // namespace

// The house ads in the real scenes: the menu's "More from us", the panel's
// real taps, the managers kept across scene loads.
#include "content/ads_content.h"

#include <gtest/gtest.h>

#include "ads/AdMobManager.h"
#include "ads/AdOffline.h"
#include "ads/AdsManager.h"
#include "ads/MirvoAdsManager.h"
#include "support/menu_fixture.h"

namespace {

using Status = MirvoAdsManager::OfflineStatus;

class HouseAdsInScenesTest : public testing_support::MenuTest {};

class MoreFromUsTest : public testing_support::MenuTest,
                       public ::testing::WithParamInterface<const char*> {};

TEST_P(MoreFromUsTest, OpensThePanelAndItsTapsWork) {
    Open(GetParam());
    MirvoAdsManager* m = MirvoAdsManager::Instance();
    ASSERT_NE(m, nullptr);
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
    Tap("AdPanel");
    EXPECT_EQ(m->offlineStatus, Status::HIDE);
    ASSERT_EQ(h.app->opened.size(), 1u);
    EXPECT_EQ(h.app->opened[0], content::HouseCampaigns()[size_t(m->randAd)].link);
}

INSTANTIATE_TEST_SUITE_P(Scenes, MoreFromUsTest, ::testing::Values("Menu", "Scores"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                             return std::string(i.param);
                         });

TEST_F(HouseAdsInScenesTest, ManagersAreSingleAndKeptFromSceneToScene) {
    Open("Game");
    AdMobManager* admob = AdMobManager::Instance();
    AdsManager* video = AdsManager::Instance();
    MirvoAdsManager* house = MirvoAdsManager::Instance();
    ASSERT_TRUE(admob && video && house);
    engine().LoadScene("Menu");
    Step(3);
    EXPECT_EQ(AdMobManager::Instance(), admob);
    EXPECT_EQ(AdsManager::Instance(), video);
    EXPECT_EQ(MirvoAdsManager::Instance(), house);
    int copies = 0;
    for (engine::Object* r : engine().roots())
        copies += r->name() == "AdMobManager" || r->name() == "AdsManager" ||
                  r->name() == "MirvoAdsManager";
    EXPECT_EQ(copies, 3);
    EXPECT_EQ(h.ads->initializedWith.size(), 1u);
}

}  // namespace

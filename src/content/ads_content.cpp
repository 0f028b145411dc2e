/*
 * Sets up the ad managers and builds the ad panel and the button that opens an ad. The campaign
 * list feeds both the managers' pictures and links and the panel's captions. The panel is built
 * hidden, and its AdOffline component is given the caption, close icon, key layer and veil that it
 * works with.
 */
#include "content/ads_content.h"

#include "ads/AdMobManager.h"
#include "ads/AdOffline.h"
#include "ads/AdsManager.h"
#include "ads/MirvoAdsManager.h"
#include "content/ad_texts.h"
#include "content/art.h"
#include "content/ui_builder.h"

namespace content {
namespace {

// Settings of the outside services: on the desktop the house network answers
// to any identifiers; a phone build puts its own here.
constexpr const char* kAdMobAppId = "skarnel-desktop-app";
constexpr const char* kInterstitialUnit = "skarnel-interstitial-a";
constexpr const char* kBannerUnit = "skarnel-banner";
constexpr const char* kRewardedUnit = "skarnel-rewarded-a";
constexpr const char* kTestDevice = "skarnel-developer-device";

// Fills two parallel lists, where a picture and its link share an index, so both must grow
// together. It appends, so a second call on the same panel would double the entries.
void SetPictures(HouseAdPanel& m) {
    for (const HouseCampaign& c : HouseCampaigns()) {
        m.adsList.push_back(content::Sprite(c.sprite));
        m.adsLinks.push_back(c.link);
    }
}

}  // namespace

// The list must keep at least one campaign, because AddAdPanel takes its first picture from
// front(). The sprite name also serves as the key to the captions, so it has to be unique.
const std::vector<HouseCampaign>& HouseCampaigns() {
    static const std::vector<HouseCampaign> list = {
        {"ad_waves", "https://skarnel.example.com/modes/waves", "HOUSE_AD_WAVES"},
        {"ad_bbirds_100", "https://skarnel.example.com/modes/100-birds", "HOUSE_AD_BBIRDS_100"},
        {"ad_time", "https://skarnel.example.com/modes/time-for-birds", "HOUSE_AD_TIME"},
        {"ad_site", "https://skarnel.example.com/", "HOUSE_AD_SITE"},
    };
    return list;
}

void AddAdManagers(engine::Engine& e) {
    auto* admob = e.CreateObject("AdMobManager")->AddComponent<AdMobManager>();
    admob->adMobAppId = kAdMobAppId;
    admob->adId_Interstitial_A = kInterstitialUnit;
    admob->adId_Baner = kBannerUnit;
    admob->adId_Rewarded_A = kRewardedUnit;
    admob->testDeviceId = kTestDevice;
    SetPictures(*e.CreateObject("AdsManager")->AddComponent<AdsManager>());
    SetPictures(*e.CreateObject("MirvoAdsManager")->AddComponent<MirvoAdsManager>());
}

engine::Object* AddAdPanel(engine::Object* canvas) {
    using engine::Vec2;
    // Behind the panel while it is up: the screen under it takes no tap.
    engine::Object* veil = ui::Rect(canvas, "AdVeil", ui::Stretch(), {}, {});
    auto* dim = veil->AddComponent<engine::Image>();
    dim->color = engine::Color(0, 0, 0, 0.45f);
    dim->raycastTarget = true;
    veil->SetActive(false);
    engine::Object* panel = ui::Rect(canvas, "AdPanel", ui::Center(), {}, {1200, 675});
    auto* img = panel->AddComponent<engine::Image>();
    img->raycastTarget = true;
    img->preserveAspect = true;
    img->sprite = content::Sprite(HouseCampaigns().front().sprite);
    auto* ad = panel->AddComponent<AdOffline>();
    auto* tap = panel->AddComponent<engine::Button>();
    // The handlers hold a Ref instead of a bare pointer and test it before use, so a click after
    // the component is gone does nothing.
    tap->onClick = [r = engine::Ref<AdOffline>(ad)] {
        if (r) r->ShowAd();
    };
    engine::Label* caption =
        ui::Label(panel, "AdCaption", ui::At(0.5f, 0), {0, 50}, {1000, 110}, 50);
    caption->wrap = true;
    ui::AddShadow(caption, 4);
    ad->caption = caption;
    // Captions are stored by sprite name, already translated. They keep the language that was set
    // when the panel was built.
    for (const HouseCampaign& c : HouseCampaigns()) ad->captions[c.sprite] = AdText(c.captionKey);
    engine::Button* close = ui::TapArea(panel, "AdCloseButton", ui::At(1, 1), {-20, -20}, {96, 96},
                                        "ui_round", [r = engine::Ref<AdOffline>(ad)] {
                                            if (r) r->CloseOfflineAd();
                                        });
    engine::Image* icon =
        ui::Image(&close->gameObject(), "AdCloseIcon", ui::Stretch(), {}, {-20, -20}, "icon_close");
    // A radial fill lets the icon be drawn as a growing or shrinking sector, like a clock face.
    icon->type = engine::Image::Type::Filled;
    icon->fillMethod = engine::Image::FillMethod::Radial360;
    ad->closeIcon = icon;
    auto* keys = panel->AddComponent<engine::ModalLayer>();
    keys->onBack = keys->onEnter = [r = engine::Ref<AdOffline>(ad)] {
        if (r) r->CloseOfflineAd();  // nothing while the close button is blocked
    };
    // The key layer starts switched off, so that Back and Enter are not taken by a panel that is
    // not showing.
    keys->setEnabled(false);
    ad->keys = keys;
    ad->veil = veil;
    // Scaled to nothing rather than deactivated: the panel is invisible at first, but its object
    // stays active, unlike the veil.
    panel->setLocalScale({0, 0, 0});
    return panel;
}

engine::Button* AddMoreFromUsButton(engine::Object* parent, const std::string& name,
                                    engine::Vec2 anchor, engine::Vec2 pos, engine::Vec2 size) {
    engine::Button* b =
        ui::Button(parent, name, ui::At(anchor.x, anchor.y), pos, size, "ui_button", "", [] {
            // The manager is looked up at the click, not when the button is built, so the button
            // may be created first. Without a manager the click does nothing.
            if (MirvoAdsManager* m = MirvoAdsManager::Instance()) m->ShowAd();
        });
    engine::Label* l =
        ui::Label(&b->gameObject(), name + " Label", ui::Stretch(), {0, 4}, {-24, 0}, 28);
    l->text = AdText("HOUSE_AD_MORE");
    l->wrap = false;
    ui::AddShadow(l);
    return b;
}

}  // namespace content

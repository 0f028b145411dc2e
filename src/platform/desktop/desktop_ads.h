#pragma once
// The desktop's ad networks: the maker's own campaigns. Interstitials are
// full-screen house pictures with a close button (after a short wait) and a
// link; the banner is a strip at the chosen position; the rewarded video and
// the video network's video are a short animated piece from the game's art
// with a countdown, skippable after a while. Loads take a configurable time
// and can be told to fail, so that every path can be seen and tested.
//
// Drawn with the engine's own UI on an overlay kept across scene loads; it
// needs an engine (engine::Engine::Current()) from the first load on.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/ads.h"

namespace desktop {

struct HouseAdCampaign {
    std::string sprite;
    std::string link;
    std::string caption;  // shown over the picture; may be a translation key, see translate
};

struct HouseAdSettings {
    float loadSeconds = 1.2f;     // how long a load takes
    bool failLoads = false;       // every load fails ("no fill")
    bool neverAnswer = false;     // loads never answer
    float closeAfterSeconds = 2;  // an interstitial's close button appears after this
    float videoSeconds = 10;
    float skipAfterSeconds = 5;
    double rewardAmount = 10;
    bool failVideos = false;  // the video network reports a failed show
    std::vector<HouseAdCampaign> campaigns;
    // A caption, or one of the overlay's own words by key ("AD_CLOSE", "AD_TAG",
    // "AD_SKIP", "AD_REWARD_IN"...), to the player's language; null: captions
    // as they are and the words in English.
    std::function<std::string(const std::string&)> translate;
};

class HouseAds;  // the overlay and the timers both networks use

std::shared_ptr<HouseAds> MakeHouseAds(HouseAdSettings settings);
HouseAdSettings& SettingsOf(HouseAds& ads);

class HouseAdNetwork : public engine::IAdNetwork {
  public:
    explicit HouseAdNetwork(std::shared_ptr<HouseAds> ads);
    ~HouseAdNetwork() override;
    void Initialize(const std::string& appId) override;
    std::unique_ptr<engine::IInterstitialAd> CreateInterstitial(const std::string& unitId) override;
    std::unique_ptr<engine::IBannerView> CreateBanner(const std::string& unitId,
                                                      engine::AdPosition pos) override;
    engine::IRewardedVideo& RewardedVideo() override;
    void SetFailLoads(bool fail) override;

  private:
    std::shared_ptr<HouseAds> ads_;
    std::unique_ptr<engine::IRewardedVideo> rewarded_;
};

class HouseVideoAds : public engine::IVideoAds {
  public:
    explicit HouseVideoAds(std::shared_ptr<HouseAds> ads) : ads_(std::move(ads)) {}
    bool IsSupported() const override { return true; }
    void Show(std::function<void(engine::VideoResult)> done) override;
    void SetFailShows(bool fail) override;

  private:
    std::shared_ptr<HouseAds> ads_;
};

}  // namespace desktop

#pragma once
// The mobile ad network's manager, one instance kept across scene loads:
// interstitials with their pacing, the "Loading ad" bar, the banner and the
// rewarded video, and the ad request with the player's age.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ads/AdSupport.h"
#include "engine/engine.h"

// Subscribers by token, so that a handler can be removed again from outside.
template <class... Args>
class AdEvent {
  public:
    using Handler = std::function<void(Args...)>;
    int Add(Handler h) {
        handlers_.emplace(next_, std::move(h));
        return next_++;
    }
    void Remove(int token) { handlers_.erase(token); }
    void Clear() { handlers_.clear(); }
    bool empty() const { return handlers_.empty(); }
    size_t size() const { return handlers_.size(); }
    void Invoke(Args... args) const {
        auto copy = handlers_;  // a handler may change the subscribers
        for (auto& [_, h] : copy)
            if (h) h(args...);
    }

  private:
    std::map<int, Handler> handlers_;
    int next_ = 1;
};

class AdMobManager : public engine::Behaviour<AdMobManager> {
  public:
    enum class InterstitialAdMode { ModeA = 0 };
    enum class RewardedAdMode { EXTRA_CASH = 0 };
    using RewardedHandler = std::function<void(bool succes, double value)>;

    static inline const std::string ADMOB_GAMESTART_PREFS = "ADMOB_GAMESTART_PREFS";
    static inline const std::string ADMOB_ADS_COUNT_PREFS = "ADMOB_ADS_COUNT_PREFS";
    static inline const std::string ADMOB_ADS_LASTSHOW_PREFS = "ADMOB_ADS_LASTSHOW_PREFS";

    // A texture of one colour, for the bar's background.
    struct Texture {
        int width = 0, height = 0;
        std::vector<engine::Color> pixels;
    };

    // Designer-set.
    bool isEnabled = true;
    int TryLength = 3;
    int AfterTimeSec = 75;
    int HideAdsWhenGameTimeIsLess = 30;
    std::string adMobAppId;
    std::string adId_Interstitial_A;
    std::string adId_Baner;
    std::string adId_Rewarded_A;
    std::string testDeviceId;
    // A load-for-show the network never answers gives up after this long, so
    // the bar does not stay over the menu.
    float loadForShowTimeout = 10;

    bool canShowBanner = true;
    AdEvent<bool, double> RewardedSuccess;
    AdEvent<> RewardedLoaded;

    static AdMobManager* Instance() { return instance.get(); }

    void Awake() override;
    void Update() override;
    void OnGUI() override;
    void OnDestroy() override;

    // Pacing.
    bool CanShowAd(float t);
    bool CheckGameTime();
    bool CanLoadAd();
    void AddAdsCount(float i);
    void ResetAdsCount();
    void ResetAdsMaxCount();
    void ResetAdsTimer();

    // Interstitials.
    bool TryLoadInterstitialAd(float t);
    void LoadInterstitialAd(InterstitialAdMode mode);
    void ShowInterstitialAd();
    void TryShowInterstitialAd(float t);
    bool TryLoadAndShowInterstitialAd(float t);
    void LoadAndShowInterstitialAd(InterstitialAdMode mode);

    // Banner.
    void ShowBanner(engine::AdPosition adPosition);
    void HideBaner();
    void DestroyBanner();

    // Rewarded video.
    void ShowRewardedVideo(RewardedAdMode mode, RewardedHandler success);

    engine::AdRequest GetRequest() const;
    std::string GetInterstitialAdID(InterstitialAdMode mode) const;
    std::string GetRewardedAdID(RewardedAdMode mode) const;
    static Texture MakeTex(int width, int height, engine::Color col);

    // State, for the scenes' diagnostics and for tests.
    float timer = 0;
    bool interstitialLoading = false;
    bool hasInterstitial() const { return interstitial != nullptr; }
    bool hasBanner() const { return bannerView != nullptr; }

  private:
    void OnInterstitialLoaded(int generation);
    void OnInterstitialFailed(int generation, const std::string& error);
    void DropInterstitial();
    void OnRewardedLoaded();
    void OnRewardedFailed();
    void OnRewarded(double amount);
    void OnRewardedClosed();
    engine::IAdNetwork* Network() const;

    static inline engine::Ref<AdMobManager> instance;
    ads::OwnQueue queue_;
    ads::OwnedAd<engine::IInterstitialAd> interstitial;
    ads::OwnedAd<engine::IBannerView> bannerView;
    engine::IRewardedVideo* rewardBasedVideo = nullptr;
    bool isRewardEventAdded = false;
    bool _CheckGameTime = false;
    // Answers for an interstitial that was replaced or given up are ignored.
    int interstitialGeneration_ = 0;
    int bannerGeneration_ = 0;
    float loadingFor_ = 0;
};

#pragma once
// Scripted ad networks for tests and headless runs: each load answers as the
// test chose (loaded, failed, never, or from another thread), and the test
// decides how a shown rewarded video or video ends.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/ads.h"

namespace headless {

enum class AdOutcome {
    Failed,  // "no fill": the default, as with no network at all
    Loaded,
    Never,                // the network never answers
    LoadedOnOtherThread,  // answered from a thread of the network's own
    FailedOnOtherThread,
};

class Ads : public engine::IAdNetwork {
  public:
    struct Load {
        std::string kind;  // "interstitial", "banner", "rewarded"
        std::string unitId;
        engine::AdRequest request;
    };

    Ads();
    ~Ads() override;
    void Initialize(const std::string& appId) override { initializedWith.push_back(appId); }
    std::unique_ptr<engine::IInterstitialAd> CreateInterstitial(const std::string& unitId) override;
    std::unique_ptr<engine::IBannerView> CreateBanner(const std::string& unitId,
                                                      engine::AdPosition pos) override;
    engine::IRewardedVideo& RewardedVideo() override;

    // How the next loads answer.
    AdOutcome interstitialOutcome = AdOutcome::Failed;
    AdOutcome bannerOutcome = AdOutcome::Failed;
    AdOutcome rewardedOutcome = AdOutcome::Failed;

    // Ends the rewarded video on show: earned (rewarded, then closed) or
    // closed without reward. False: it stays open until the test calls one.
    bool rewardOnShow = false;
    double rewardAmount = 10;
    void EarnReward();
    void CloseRewarded();

    // Answers every load that was told to wait (AdOutcome::Never) now, as loaded or failed.
    void AnswerWaiting(bool loaded);

    // What the game did.
    std::vector<std::string> initializedWith;
    std::vector<Load> loads;
    int interstitialsCreated = 0, interstitialsShown = 0, interstitialsDestroyed = 0;
    int bannersCreated = 0, bannersShown = 0, bannersHidden = 0, bannersDestroyed = 0;
    int rewardedShown = 0;
    engine::AdPosition lastBannerPosition = engine::AdPosition::Bottom;
    int loadRequests() const { return int(loads.size()); }

    struct Shared;  // what the ad objects and the network share

  private:
    std::shared_ptr<Shared> shared_;
    std::unique_ptr<engine::IRewardedVideo> rewarded_;
};

class VideoAds : public engine::IVideoAds {
  public:
    bool IsSupported() const override { return supported; }
    void Show(std::function<void(engine::VideoResult)> done) override;
    // Answers a show that was told to answer later.
    void Answer();

    bool supported = false;
    engine::VideoResult result = engine::VideoResult::Failed;
    bool answerDuringShow = true;  // false: the result comes after Show returned
    int shows = 0;

  private:
    std::function<void(engine::VideoResult)> waiting_;
};

}  // namespace headless

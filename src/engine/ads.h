#pragma once
// The two ad networks: the mobile ad network (interstitials, a banner, a
// shared rewarded video) and the video ad network.
//
// Callbacks may arrive on any thread and at any time after the call that asked
// for them (a real SDK calls back on its own threads); the game queues them for
// its main thread. A backend never calls back from a destroyed ad object.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/clock.h"

namespace engine {

struct AdRequest {
    std::vector<std::string> testDevices;
    bool hasBirthday = false;
    DateTime birthday;
    bool tagForChildDirectedTreatment = false;
    std::vector<std::pair<std::string, std::string>> extras;
};

enum class AdPosition { Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight, Center };

// Handlers of one ad object, set before Load.
struct AdHandlers {
    std::function<void()> loaded;
    std::function<void(const std::string& error)> failedToLoad;
    std::function<void(double amount)> rewarded;  // rewarded video only
    std::function<void()> closed;
};

class IInterstitialAd {
  public:
    virtual ~IInterstitialAd() = default;
    virtual void SetHandlers(AdHandlers handlers) = 0;
    virtual void Load(const AdRequest& request) = 0;
    virtual bool IsLoaded() const = 0;
    virtual void Show() = 0;
};

class IBannerView {
  public:
    virtual ~IBannerView() = default;
    virtual void SetHandlers(AdHandlers handlers) = 0;
    virtual void Load(const AdRequest& request) = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
};

// The network's one rewarded-video object, shared by every caller.
class IRewardedVideo {
  public:
    virtual ~IRewardedVideo() = default;
    virtual void SetHandlers(AdHandlers handlers) = 0;
    virtual void Load(const AdRequest& request, const std::string& unitId) = 0;
    virtual bool IsLoaded() const = 0;
    virtual void Show() = 0;
};

class IAdNetwork {
  public:
    virtual ~IAdNetwork() = default;
    virtual void Initialize(const std::string& appId) = 0;
    // Destroying the returned object destroys the ad.
    virtual std::unique_ptr<IInterstitialAd> CreateInterstitial(const std::string& unitId) = 0;
    virtual std::unique_ptr<IBannerView> CreateBanner(const std::string& unitId,
                                                      AdPosition position) = 0;
    virtual IRewardedVideo& RewardedVideo() = 0;
    // For the diagnostics scene: a network that can be told to fail its loads
    // (the desktop's house network) does; others ignore it.
    virtual void SetFailLoads(bool /*fail*/) {}
};

enum class VideoResult { Failed, Skipped, Finished };
const char* NameOf(VideoResult r);

class IVideoAds {
  public:
    virtual ~IVideoAds() = default;
    virtual bool IsSupported() const = 0;
    // Shows a video of the default placement; done is called once, perhaps
    // before Show returns.
    virtual void Show(std::function<void(VideoResult)> done) = 0;
    // For the diagnostics scene, as IAdNetwork::SetFailLoads.
    virtual void SetFailShows(bool /*fail*/) {}
};

}  // namespace engine

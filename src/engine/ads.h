#pragma once
// The two ad networks. Results come back through callbacks on the main thread.
#include <functional>
#include <string>
#include <vector>

namespace engine {

struct AdRequest {
    std::vector<std::string> testDevices;
    int birthYear = 0;
    bool childDirected = false;
    std::vector<std::pair<std::string, std::string>> extras;
};

enum class AdEvent { Loaded, FailedToLoad, Opened, Closed, Rewarded };

class IAdNetwork {
public:
    using Callback = std::function<void(AdEvent, const std::string& detail)>;
    virtual ~IAdNetwork() = default;
    virtual void Initialize(const std::string& appId) = 0;
    virtual void LoadInterstitial(const std::string& unitId, const AdRequest& req, Callback cb) = 0;
    virtual bool IsInterstitialLoaded() const = 0;
    virtual void ShowInterstitial() = 0;
    virtual void DestroyInterstitial() = 0;
    virtual void ShowBanner(const std::string& unitId, const AdRequest& req) = 0;
    virtual void HideBanner() = 0;
    virtual void LoadRewarded(const std::string& unitId, const AdRequest& req, Callback cb) = 0;
    virtual bool IsRewardedLoaded() const = 0;
    virtual void ShowRewarded() = 0;
};

enum class VideoResult { Finished, Skipped, Failed };

class IVideoAds {
public:
    virtual ~IVideoAds() = default;
    virtual bool IsSupported() const = 0;
    virtual bool IsReady() const = 0;
    virtual void Show(std::function<void(VideoResult)> done) = 0;
};

}  // namespace engine

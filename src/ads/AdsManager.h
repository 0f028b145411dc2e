#pragma once
// Video ads of the video network with their own pacing, and the house-ad panel
// in their place when the network is not there or fails. One instance kept
// across scene loads.
#include <string>

#include "ads/AdSupport.h"
#include "ads/HouseAdPanel.h"
#include "engine/engine.h"

class AdsManager : public engine::Behaviour<AdsManager>, public HouseAdPanel {
  public:
    static constexpr int TryLength = 5;
    static constexpr int AfterTimeSec = 450;
    static inline const std::string VIDEO_ADS_COUNT_PREFS = "VIDEO_ADS_COUNT_PREFS";
    static inline const std::string VIDEO_ADS_LASTSHOW_PREFS = "VIDEO_ADS_LASTSHOW_PREFS";

    bool isSupportedVideoAds = false;

    static AdsManager* Instance() { return instance.get(); }

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

    bool TryShowVideoAd(float t);
    void ShowVideoAd();
    void ShowOfflineAd();
    void OpenOfflineAd();
    void CloseOfflineAd();
    bool CanShowAd(float t);
    void AddAdsCount(float i);
    void ResetAdsCount();
    void ResetAdsMaxCount();
    void ResetAdsTimer();

    static void DeclareMessages(engine::MessageTable<AdsManager>& m);

  private:
    static inline engine::Ref<AdsManager> instance;
    ads::OwnQueue queue_;
};

#pragma once
// The mobile ad network's manager, one instance kept across scene loads.
#include "engine/engine.h"

class AdMobManager : public engine::Behaviour<AdMobManager> {
public:
    static AdMobManager* Instance() { return instance.get(); }
    void Awake() override;
    void TryLoadInterstitialAd(float waitSeconds);
    void ShowInterstitialAd();
    // The first menu of a run: load one interstitial and show it once loaded.
    void TryLoadAndShowInterstitialAd(float waitSeconds);

private:
    static inline engine::Ref<AdMobManager> instance;
};

#include "ads/AdMobManager.h"

#include <string>

void AdMobManager::Awake() {
    // One manager for the whole run; a later scene's copy removes itself.
    if (instance && instance.get() != this) {
        engine().Destroy(&gameObject());
        return;
    }
    instance = this;
    engine().DontDestroyOnLoad(&gameObject());
}

void AdMobManager::TryLoadInterstitialAd(float waitSeconds) {
    engine::Log::Debug("AdMobManager: TryLoadInterstitialAd " + std::to_string(waitSeconds));
}

void AdMobManager::ShowInterstitialAd() { engine::Log::Debug("AdMobManager: ShowInterstitialAd"); }

void AdMobManager::TryLoadAndShowInterstitialAd(float waitSeconds) {
    engine::Log::Debug("AdMobManager: TryLoadAndShowInterstitialAd " + std::to_string(waitSeconds));
}

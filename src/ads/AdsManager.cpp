/*
 * Decides when a video ad is due and shows it, with the house-ad panel as the fallback.
 * TryShowVideoAd asks CanShowAd, which keeps a running count and the last reset time in the
 * preferences, then calls ShowVideoAd. Update first drains callbacks that came from other threads,
 * then moves the panel's animation on.
 */
#include "ads/AdsManager.h"

#include <algorithm>
#include <thread>

void AdsManager::DeclareMessages(engine::MessageTable<AdsManager>& m) {
    // What the house-ad panel sends back when this manager put it up.
    m.Accept("OpenAd", &AdsManager::OpenOfflineAd);
    m.Accept("CloseAd", &AdsManager::CloseOfflineAd);
}

void AdsManager::Awake() {
    // A second instance leaves before ResetAdsCount, so loading its scene doesn't restart the
    // pacing.
    if (instance && instance.get() != this) {
        engine().Destroy(&gameObject());
        return;
    }
    instance = this;
    engine().DontDestroyOnLoad(&gameObject());
    engine::IVideoAds* video = engine().platform().videoAds.get();
    isSupportedVideoAds = video && video->IsSupported();
    ResetAdsCount();
}

void AdsManager::OnDestroy() {
    // A destroyed duplicate must not clear the pointer to the surviving instance.
    if (instance.get() == this) instance = nullptr;
}

void AdsManager::Update() {
    queue_.q->Drain();
    Animate(deltaTime());
}

bool AdsManager::TryShowVideoAd(float t) {
    if (!CanShowAd(t)) return false;
    ShowVideoAd();
    return true;
}

void AdsManager::ShowVideoAd() {
    engine::Log::Debug(std::string("isSupportedVideoAds: ") +
                       (isSupportedVideoAds ? "true" : "false"));
    engine::IVideoAds* video = engine().platform().videoAds.get();
    if (!isSupportedVideoAds || !video) {
        ShowOfflineAd();
        return;
    }
    // Only a failure reported while the request runs brings the house ad; one
    // reported later is logged and changes nothing on screen.
    auto failed = std::make_shared<bool>(false);
    const std::thread::id main = std::this_thread::get_id();
    std::weak_ptr<ads::CallbackQueue> weak = queue_.q;
    video->Show([failed, main, weak](engine::VideoResult r) {
        auto note = [failed, r] {
            engine::Log::Debug(std::string("result: ") + engine::NameOf(r));
            if (r == engine::VideoResult::Failed) *failed = true;
        };
        // The flag is written only on the main thread, so it needs no lock. A result from another
        // thread waits for Update's Drain, by which time the flag below has been read.
        if (std::this_thread::get_id() == main)
            note();
        else if (auto q = weak.lock())
            q->Post(note);
    });
    if (*failed) ShowOfflineAd();
}

void AdsManager::ShowOfflineAd() {
    ShowOn(gameObject(), "AdsManager-ShowOfflineAd: offline ads is empty;");
}

void AdsManager::OpenOfflineAd() {
    OpenOn(engine());
}

void AdsManager::CloseOfflineAd() {
    StartHiding();
}

// Not a plain query: each call adds t to the count, and a yes clears the count and restarts the
// clock. With 3 stored, t = 2 makes 5 and passes; t = 1 makes 4 and passes only once 450 seconds
// have gone by.
bool AdsManager::CanShowAd(float t) {
    engine::DateTime last = ads::ReadDateOrEarliest(VIDEO_ADS_LASTSHOW_PREFS);
    float sum = engine().prefs().GetFloat(VIDEO_ADS_COUNT_PREFS) + t;
    engine::Log::Debug("AdsManager-CanShowAd: " + ads::NumberText(sum));
    AddAdsCount(t);
    if (sum >= float(TryLength) || ads::SecondsBetween(last, ads::Now()) >= double(AfterTimeSec)) {
        ResetAdsCount();
        return true;
    }
    return false;
}

void AdsManager::AddAdsCount(float i) {
    float v =
        std::clamp(engine().prefs().GetFloat(VIDEO_ADS_COUNT_PREFS) + i, 0.f, float(TryLength));
    engine().prefs().SetFloat(VIDEO_ADS_COUNT_PREFS, v);
}

void AdsManager::ResetAdsCount() {
    engine().prefs().SetFloat(VIDEO_ADS_COUNT_PREFS, 0);
    ResetAdsTimer();
}

// A full count makes the next CanShowAd pass for any t from 0 up, whatever the time.
void AdsManager::ResetAdsMaxCount() {
    engine().prefs().SetFloat(VIDEO_ADS_COUNT_PREFS, float(TryLength));
}

void AdsManager::ResetAdsTimer() {
    ads::WriteDate(VIDEO_ADS_LASTSHOW_PREFS, ads::Now());
}

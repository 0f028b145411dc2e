#include "ads/AdMobManager.h"

#include <algorithm>
#include <cmath>

#include "model/GamePrefs.h"

namespace {
using Mode = AdMobManager::InterstitialAdMode;
}

void AdMobManager::Awake() {
    // One manager for the whole run; a later scene's copy removes itself.
    if (instance && instance.get() != this) {
        engine().Destroy(&gameObject());
        return;
    }
    instance = this;
    engine().DontDestroyOnLoad(&gameObject());
    if (engine::IAdNetwork* net = Network()) net->Initialize(adMobAppId);
    // Every run starts its own pace; only the first start carries over. The
    // pace is stored once: this is on the way to the first frame.
    engine().prefs().Batch([&] {
        ResetAdsCount();
        CanShowAd(float(TryLength - 2));
    });
}

void AdMobManager::OnDestroy() {
    if (instance.get() == this) instance = nullptr;
}

engine::IAdNetwork* AdMobManager::Network() const {
    return engine().platform().ads.get();
}

void AdMobManager::Update() {
    queue_.q->Drain();
    if (interstitialLoading) {
        loadingFor_ += unscaledDeltaTime();
        if (loadingFor_ >= loadForShowTimeout) {
            engine::Log::Error("AdMobManager: no answer to the interstitial's load in " +
                               ads::NumberText(loadForShowTimeout) + " s; given up");
            // The bar goes and the ad with it: one that loads late would
            // otherwise be shown by the next ShowInterstitialAd, on a pace
            // that never allowed it.
            interstitialLoading = false;
            DropInterstitial();
        }
    }
}

// ---- pacing ----------------------------------------------------------------------------

bool AdMobManager::CanShowAd(float t) {
    if (!CheckGameTime()) return false;
    engine::IPrefs& prefs = engine().prefs();
    engine::DateTime last = ads::ReadDateOrEarliest(ADMOB_ADS_LASTSHOW_PREFS);
    float sum = prefs.GetFloat(ADMOB_ADS_COUNT_PREFS) + t;
    engine::Log::Debug("CanShowAd: " + ads::NumberText(sum));
    prefs.SetFloat(ADMOB_ADS_COUNT_PREFS, sum);
    if (sum >= float(TryLength) || ads::SecondsBetween(last, ads::Now()) >= double(AfterTimeSec)) {
        ResetAdsCount();
        return true;
    }
    return false;
}

bool AdMobManager::CheckGameTime() {
    if (_CheckGameTime) return true;
    engine::IPrefs& prefs = engine().prefs();
    if (prefs.GetString(ADMOB_GAMESTART_PREFS).empty())
        ads::WriteDate(ADMOB_GAMESTART_PREFS, ads::Now());
    auto start = engine::DateTime::ParseIso(prefs.GetString(ADMOB_GAMESTART_PREFS));
    if (!start) {
        // Something wrote the first start in a form we cannot read: the game
        // has been started before, so the first minutes are long gone.
        engine::Log::Error("AdMobManager: unreadable " + ADMOB_GAMESTART_PREFS +
                           "; taken as long ago");
        start = engine::DateTime(0);
    }
    const engine::DateTime now = ads::Now();
    if (start->ticks() > now.ticks()) {
        // A clock set wrong once (or a damaged store) would otherwise hold
        // every ad back until that date: the first start becomes now.
        engine::Log::Error("AdMobManager: " + ADMOB_GAMESTART_PREFS + " " + start->ToIso() +
                           " is later than now; taken as now");
        ads::WriteDate(ADMOB_GAMESTART_PREFS, now);
        start = now;
    }
    if (ads::SecondsBetween(*start, now) <= double(HideAdsWhenGameTimeIsLess)) return false;
    _CheckGameTime = true;
    return true;
}

bool AdMobManager::CanLoadAd() {
    return engine().prefs().GetFloat(ADMOB_ADS_COUNT_PREFS) + 1 >= float(TryLength);
}

void AdMobManager::AddAdsCount(float i) {
    float v =
        std::clamp(engine().prefs().GetFloat(ADMOB_ADS_COUNT_PREFS) + i, 0.f, float(TryLength));
    engine().prefs().SetFloat(ADMOB_ADS_COUNT_PREFS, v);
}

void AdMobManager::ResetAdsCount() {
    engine().prefs().SetFloat(ADMOB_ADS_COUNT_PREFS, 0);
    ResetAdsTimer();
}

void AdMobManager::ResetAdsMaxCount() {
    engine().prefs().SetFloat(ADMOB_ADS_COUNT_PREFS, float(TryLength));
}

void AdMobManager::ResetAdsTimer() {
    ads::WriteDate(ADMOB_ADS_LASTSHOW_PREFS, ads::Now());
}

// ---- interstitials ---------------------------------------------------------------------

std::string AdMobManager::GetInterstitialAdID(InterstitialAdMode mode) const {
    return mode == Mode::ModeA ? adId_Interstitial_A : std::string();
}

std::string AdMobManager::GetRewardedAdID(RewardedAdMode mode) const {
    return mode == RewardedAdMode::EXTRA_CASH ? adId_Rewarded_A : std::string();
}

bool AdMobManager::TryLoadInterstitialAd(float t) {
    if (!isEnabled || !CanShowAd(t)) return false;
    LoadInterstitialAd(Mode::ModeA);
    return true;
}

void AdMobManager::DropInterstitial() {
    interstitial.reset();
    ++interstitialGeneration_;
}

void AdMobManager::LoadInterstitialAd(InterstitialAdMode mode) {
    engine::IAdNetwork* net = Network();
    if (!net) return;
    DropInterstitial();
    interstitial.reset(net->CreateInterstitial(GetInterstitialAdID(mode)));
    // A preload listens to nothing: it waits for ShowInterstitialAd.
    interstitial->Load(GetRequest());
}

void AdMobManager::ShowInterstitialAd() {
    if (!isEnabled || !CheckGameTime()) return;
    if (!interstitial) return;
    if (interstitial->IsLoaded()) interstitial->Show();
    // One not loaded yet is dropped, never shown later over another screen.
    DropInterstitial();
}

void AdMobManager::TryShowInterstitialAd(float t) {
    if (!isEnabled) return;
    if (CanShowAd(t))
        ShowInterstitialAd();
    else if (engine().prefs().GetFloat(ADMOB_ADS_COUNT_PREFS) + 1 >= float(TryLength))
        LoadInterstitialAd(Mode::ModeA);
}

bool AdMobManager::TryLoadAndShowInterstitialAd(float t) {
    if (!isEnabled || !CanShowAd(t)) return false;
    timer = 0;
    LoadAndShowInterstitialAd(Mode::ModeA);
    return true;
}

void AdMobManager::LoadAndShowInterstitialAd(InterstitialAdMode mode) {
    if (!isEnabled || !CheckGameTime()) return;
    engine::IAdNetwork* net = Network();
    if (!net) return;
    interstitialLoading = true;
    loadingFor_ = 0;
    if (interstitial && interstitial->IsLoaded()) {
        OnInterstitialLoaded(interstitialGeneration_);
        return;
    }
    DropInterstitial();
    interstitial.reset(net->CreateInterstitial(GetInterstitialAdID(mode)));
    const int generation = interstitialGeneration_;
    engine::AdHandlers h;
    ads::CallbackQueue& q = *queue_.q;
    h.failedToLoad = q.Wrap<const std::string&>(std::function<void(const std::string&)>(
        [this, generation](const std::string& e) { OnInterstitialFailed(generation, e); }));
    h.loaded = q.Wrap([this, generation] { OnInterstitialLoaded(generation); });
    interstitial->SetHandlers(std::move(h));
    interstitial->Load(GetRequest());
}

void AdMobManager::OnInterstitialLoaded(int generation) {
    if (generation != interstitialGeneration_ || !interstitial) return;
    interstitialLoading = false;
    interstitial->Show();
    DropInterstitial();
}

void AdMobManager::OnInterstitialFailed(int generation, const std::string& error) {
    if (generation != interstitialGeneration_) return;
    engine::Log::Debug("AdMobManager: interstitial failed to load: " + error);
    // The object stays; the next load replaces it.
    interstitialLoading = false;
}

// ---- banner ----------------------------------------------------------------------------

void AdMobManager::ShowBanner(engine::AdPosition adPosition) {
    if (!isEnabled || !CheckGameTime()) return;
    if (bannerView) {
        bannerView->Show();
        return;
    }
    engine::IAdNetwork* net = Network();
    if (!net) return;
    bannerView.reset(net->CreateBanner(adId_Baner, adPosition));
    const int generation = ++bannerGeneration_;
    engine::AdHandlers h;
    ads::CallbackQueue& q = *queue_.q;
    // Attached before the load, so that an answer given at once is not lost.
    h.failedToLoad = q.Wrap<const std::string&>(
        std::function<void(const std::string&)>([this, generation](const std::string&) {
            if (generation != bannerGeneration_) return;
            DestroyBanner();
            canShowBanner = false;
        }));
    h.loaded = q.Wrap([this, generation] {
        if (generation == bannerGeneration_) canShowBanner = true;
    });
    bannerView->SetHandlers(std::move(h));
    bannerView->Load(engine::AdRequest{});
}

void AdMobManager::HideBaner() {
    if (bannerView) bannerView->Hide();
}

void AdMobManager::DestroyBanner() {
    if (!bannerView) return;
    bannerView.reset();
    ++bannerGeneration_;
}

// ---- rewarded video --------------------------------------------------------------------

void AdMobManager::ShowRewardedVideo(RewardedAdMode mode, RewardedHandler success) {
    RewardedSuccess.Clear();
    if (success) RewardedSuccess.Add(std::move(success));
    RewardedLoaded.Clear();
    engine::IAdNetwork* net = Network();
    if (!net) {
        // No network at all is a failed load for the caller.
        RewardedSuccess.Invoke(false, 0);
        return;
    }
    rewardBasedVideo = &net->RewardedVideo();
    if (!isRewardEventAdded) {
        isRewardEventAdded = true;
        ads::CallbackQueue& q = *queue_.q;
        engine::AdHandlers h;
        h.loaded = q.Wrap([this] { OnRewardedLoaded(); });
        h.failedToLoad = q.Wrap<const std::string&>(std::function<void(const std::string&)>(
            [this](const std::string&) { OnRewardedFailed(); }));
        h.rewarded =
            q.Wrap<double>(std::function<void(double)>([this](double a) { OnRewarded(a); }));
        h.closed = q.Wrap([this] { OnRewardedClosed(); });
        rewardBasedVideo->SetHandlers(std::move(h));
    }
    rewardBasedVideo->Load(GetRequest(), GetRewardedAdID(mode));
}

void AdMobManager::OnRewardedLoaded() {
    if (rewardBasedVideo && rewardBasedVideo->IsLoaded()) {
        rewardBasedVideo->Show();
        ResetAdsCount();
    }
    if (!RewardedLoaded.empty()) RewardedLoaded.Invoke();
}

void AdMobManager::OnRewardedFailed() {
    // It stays registered: the player may try again.
    RewardedSuccess.Invoke(false, 0);
}

void AdMobManager::OnRewarded(double amount) {
    if (RewardedSuccess.empty()) return;
    AdEvent<bool, double> once = RewardedSuccess;
    RewardedSuccess.Clear();
    once.Invoke(true, amount);
}

void AdMobManager::OnRewardedClosed() {
    if (RewardedSuccess.empty()) return;
    AdEvent<bool, double> once = RewardedSuccess;
    RewardedSuccess.Clear();
    once.Invoke(false, 0);
}

// ---- request and bar -------------------------------------------------------------------

engine::AdRequest AdMobManager::GetRequest() const {
    engine::AdRequest r;
    r.testDevices.push_back("SIMULATOR");
    if (!testDeviceId.empty()) r.testDevices.push_back(testDeviceId);
    r.birthday = GamePrefs::GetUserAge();
    r.hasBirthday = true;
    // Calendar years only, so a player turning 14 later this year still counts as a child.
    r.tagForChildDirectedTreatment = ads::Now().year() - r.birthday.year() < 14;
    r.extras.emplace_back("color_bg", "000000");
    return r;
}

AdMobManager::Texture AdMobManager::MakeTex(int width, int height, engine::Color col) {
    Texture t;
    t.width = width;
    t.height = height;
    t.pixels.assign(size_t(std::max(0, width) * std::max(0, height)), col);
    return t;
}

namespace {
// The share of the screen's height above the resting "Loading ad" bar.
constexpr float kLoadingBarTop = 0.2f;
}  // namespace

void AdMobManager::OnGUI() {
    if (!interstitialLoading) return;
    if (timer < 1)
        timer += 2 * unscaledDeltaTime();  // half a second, whatever the time scale
    else if (timer > 1)
        timer = 1;
    const int sw = engine().renderer().width(), sh = engine().renderer().height();
    const int m = std::min(sw, sh);
    const int h = (15 * m) / 200;
    const int fontSize = (12 * m) / 200;
    // It comes to rest below the scenes' top row of controls (the menu's
    // nickname card, the play's counters) rather than over it.
    const float rest = std::round(kLoadingBarTop * float(sh));
    const float y = -float(h) + (rest + float(h)) * std::clamp(timer, 0.f, 1.f);
    static const Texture black = MakeTex(2, 2, engine::Color(0, 0, 0, 1));
    engine::GuiStyle style;
    style.fontSize = fontSize;
    style.alignment = static_cast<int>(engine::TextAnchor::UpperCenter);
    style.textColor = engine::Color(1, 1, 1, 1);
    style.background = black.pixels.front();
    engine().gui().Label(engine::Rect{0, y, float(sw), float(h)}, "Loading ad", style);
}

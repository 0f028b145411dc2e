/*
 * Plays the ad network: ad objects log their loads and count their shows on the Ads that made
 * them, then call their handlers as the chosen outcome says. Each ad object has its own AdState,
 * and all of them hold the same Shared block, whose net pointer leads back to Ads. A Load goes
 * through Run, which picks the answer, to Answer, which sets the flag and calls the handler; loads
 * told to wait stay in Shared until AnswerWaiting. VideoAds stands apart and keeps at most one
 * callback for later.
 */
#include "platform/headless/headless_ads.h"

#include <thread>

namespace headless {

namespace {

using engine::AdHandlers;

// One ad object's handlers and whether it has loaded.
struct AdState {
    AdHandlers handlers;
    bool loaded = false;
};

void Answer(const std::shared_ptr<AdState>& st, bool loaded) {
    // Set before the handler runs, so a handler that asks IsLoaded() already gets the new answer.
    st->loaded = loaded;
    if (loaded) {
        if (st->handlers.loaded) st->handlers.loaded();
    } else if (st->handlers.failedToLoad) {
        st->handlers.failedToLoad("no fill");
    }
}

}  // namespace

struct Ads::Shared {
    // Null once the Ads is destroyed. Ad objects may outlive it, so they test this before each
    // use.
    Ads* net = nullptr;
    // Loads told to wait (gone when their ad is).
    std::vector<std::weak_ptr<AdState>> waiting;
};

namespace {

void Run(AdOutcome outcome, const std::shared_ptr<Ads::Shared>& shared,
         const std::shared_ptr<AdState>& st) {
    // A new load drops the earlier ad first; otherwise one that is told to wait would still report
    // the old ad as loaded.
    st->loaded = false;
    switch (outcome) {
        case AdOutcome::Loaded:
            Answer(st, true);
            break;
        case AdOutcome::Failed:
            Answer(st, false);
            break;
        case AdOutcome::Never:
            shared->waiting.push_back(st);
            break;
        case AdOutcome::LoadedOnOtherThread:
        case AdOutcome::FailedOnOtherThread: {
            bool loaded = outcome == AdOutcome::LoadedOnOtherThread;
            // The join makes Load return only after the handler has finished on the other thread.
            // A handler that waits for the thread calling Load, or for a lock it holds, would hang
            // here.
            std::thread([st, loaded] { Answer(st, loaded); }).join();
            break;
        }
    }
}

class Interstitial : public engine::IInterstitialAd {
  public:
    Interstitial(std::shared_ptr<Ads::Shared> s, std::string unit)
        : shared_(std::move(s)), unit_(std::move(unit)) {}
    ~Interstitial() override {
        if (shared_->net) ++shared_->net->interstitialsDestroyed;
    }
    void SetHandlers(AdHandlers h) override { st_->handlers = std::move(h); }
    void Load(const engine::AdRequest& r) override {
        if (!shared_->net) return;
        // Logged before Run, because Run may call a handler that already looks at the log.
        shared_->net->loads.push_back({"interstitial", unit_, r});
        Run(shared_->net->interstitialOutcome, shared_, st_);
    }
    bool IsLoaded() const override { return st_->loaded; }
    void Show() override {
        if (shared_->net && IsLoaded()) ++shared_->net->interstitialsShown;
    }

  private:
    std::shared_ptr<Ads::Shared> shared_;
    std::string unit_;
    std::shared_ptr<AdState> st_ = std::make_shared<AdState>();
};

class Banner : public engine::IBannerView {
  public:
    Banner(std::shared_ptr<Ads::Shared> s, std::string unit)
        : shared_(std::move(s)), unit_(std::move(unit)) {}
    ~Banner() override {
        if (shared_->net) ++shared_->net->bannersDestroyed;
    }
    void SetHandlers(AdHandlers h) override { st_->handlers = std::move(h); }
    void Load(const engine::AdRequest& r) override {
        if (!shared_->net) return;
        shared_->net->loads.push_back({"banner", unit_, r});
        Run(shared_->net->bannerOutcome, shared_, st_);
    }
    void Show() override {
        // Counts without asking whether the banner has loaded, unlike the interstitial's Show.
        if (shared_->net) ++shared_->net->bannersShown;
    }
    void Hide() override {
        if (shared_->net) ++shared_->net->bannersHidden;
    }

  private:
    std::shared_ptr<Ads::Shared> shared_;
    std::string unit_;
    std::shared_ptr<AdState> st_ = std::make_shared<AdState>();
};

class Rewarded : public engine::IRewardedVideo {
  public:
    explicit Rewarded(std::shared_ptr<Ads::Shared> s) : shared_(std::move(s)) {}
    void SetHandlers(AdHandlers h) override { st_->handlers = std::move(h); }
    void Load(const engine::AdRequest& r, const std::string& unitId) override {
        if (!shared_->net) return;
        shared_->net->loads.push_back({"rewarded", unitId, r});
        Run(shared_->net->rewardedOutcome, shared_, st_);
    }
    bool IsLoaded() const override { return st_->loaded; }
    void Show() override {
        if (!shared_->net || !st_->loaded) return;
        // One load pays for one show: a second Show does nothing until another load succeeds.
        st_->loaded = false;
        // Must come before Earn, which returns at once unless a video is open. With rewardOnShow
        // and an amount of 10, the game gets rewarded(10) and then closed(), both before Show
        // returns.
        open_ = true;
        ++shared_->net->rewardedShown;
        if (shared_->net->rewardOnShow) Earn(shared_->net->rewardAmount);
    }
    void Earn(double amount) {
        if (!open_) return;
        if (st_->handlers.rewarded) st_->handlers.rewarded(amount);
        Close();
    }
    void Close() {
        if (!open_) return;
        // Cleared before the handler, so a nested Close does nothing and closed is reported once
        // per show. It also lets the handler load and show the next video without that one being
        // marked closed afterwards.
        open_ = false;
        if (st_->handlers.closed) st_->handlers.closed();
    }

  private:
    std::shared_ptr<Ads::Shared> shared_;
    std::shared_ptr<AdState> st_ = std::make_shared<AdState>();
    bool open_ = false;
};

}  // namespace

Ads::Ads() : shared_(std::make_shared<Shared>()) {
    shared_->net = this;
    rewarded_ = std::make_unique<Rewarded>(shared_);
}

Ads::~Ads() {
    // Ad objects the game still holds keep Shared alive; from here on their loads and shows do
    // nothing.
    shared_->net = nullptr;
}

std::unique_ptr<engine::IInterstitialAd> Ads::CreateInterstitial(const std::string& unitId) {
    ++interstitialsCreated;
    return std::make_unique<Interstitial>(shared_, unitId);
}

std::unique_ptr<engine::IBannerView> Ads::CreateBanner(const std::string& unitId,
                                                       engine::AdPosition pos) {
    ++bannersCreated;
    lastBannerPosition = pos;
    return std::make_unique<Banner>(shared_, unitId);
}

engine::IRewardedVideo& Ads::RewardedVideo() {
    return *rewarded_;
}

void Ads::EarnReward() {
    // The cast relies on the constructor being the one place that fills rewarded_. Without an open
    // video the call has no effect.
    static_cast<Rewarded&>(*rewarded_).Earn(rewardAmount);
}
void Ads::CloseRewarded() {
    static_cast<Rewarded&>(*rewarded_).Close();
}

void Ads::AnswerWaiting(bool loaded) {
    // The list is taken out first because a handler may load again and be told to wait. That load
    // joins the new list and is left for the next call, instead of changing the one being walked.
    // Ads destroyed meanwhile fail to lock and are skipped.
    auto waiting = std::move(shared_->waiting);
    shared_->waiting.clear();
    for (auto& w : waiting)
        if (auto st = w.lock()) Answer(st, loaded);
}

void VideoAds::Show(std::function<void(engine::VideoResult)> done) {
    ++shows;
    if (answerDuringShow) {
        if (done) done(result);
    } else {
        // A second Show before Answer replaces the stored callback, and the first is then not
        // called.
        waiting_ = std::move(done);
    }
}

void VideoAds::Answer() {
    auto done = std::move(waiting_);
    // Emptied before the call, so a callback that shows another video can store its own callback
    // here, and a repeated Answer does nothing. The result is read now, not at Show, so a test can
    // still set it in between.
    waiting_ = nullptr;
    if (done) done(result);
}

}  // namespace headless

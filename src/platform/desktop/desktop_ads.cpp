/*
 * Queues ad loads, draws the ads as UI objects and runs their clocks, under one canvas that
 * survives scene changes. HouseAds keeps timers for load answers and pieces for full-screen ads;
 * OverlayDriver, a component on that canvas, advances both, so nothing is answered or animated
 * before EnsureOverlay has found an engine. The ad classes further down are thin fronts over a
 * shared HouseAds: Load queues an answer that sets a flag and calls the handlers, and Show builds
 * the ad. Their callbacks hold the ad's state weakly, so an ad dropped early gets no call.
 */
#include "platform/desktop/desktop_ads.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"

namespace desktop {

using engine::Color;
using engine::Object;
using engine::Vec2;

// Has to be owned by a shared_ptr, as MakeHouseAds arranges: EnsureOverlay hands the driver
// weak_from_this(), which would be empty for an object held any other way, and then no timer or
// piece would ever advance.
class HouseAds : public std::enable_shared_from_this<HouseAds> {
  public:
    explicit HouseAds(HouseAdSettings s) : settings(std::move(s)) {}

    // Something on screen that runs each frame until it says it is done.
    struct Piece {
        // When the object has gone by other means, Tick drops the piece without calling its tick.
        engine::Ref<Object> root;
        // Seconds on screen. Tick adds the frame's dt before calling tick, so the first call
        // already sees a value of one frame.
        float t = 0;
        std::function<bool(Piece&, float dt)> tick;  // false: remove
    };

    // Queues f to run from Tick, never from inside this call, even for a delay of zero. If the
    // owner has died by the time the delay is over, the timer is dropped without running f.
    void After(float seconds, std::weak_ptr<void> owner, std::function<void()> f) {
        timers_.push_back({seconds, std::move(owner), std::move(f)});
    }
    // Runs a load as the settings say: loaded or failed after the load time.
    void ScheduleLoad(std::weak_ptr<void> owner, std::function<void(bool)> answer) {
        // No timer is queued here, so neither the loaded nor the failed handler will hear of this
        // load.
        if (settings.neverAnswer) return;
        // The outcome is fixed when the load starts: changing failLoads during the wait affects
        // later loads, not this one. An empty campaign list counts as a failed load, which keeps
        // Pick from dividing by zero.
        bool ok = !settings.failLoads && !settings.campaigns.empty();
        // The overlay's driver is what runs the timers. Without an engine the timer still queues,
        // and waits until a later call manages to build the overlay.
        EnsureOverlay();
        After(settings.loadSeconds, std::move(owner), [answer, ok] { answer(ok); });
    }

    void Tick(float dt) {
        // Timers may add timers.
        for (size_t i = 0; i < timers_.size();) {
            timers_[i].left -= dt;
            if (timers_[i].left > 0) {
                ++i;
                continue;
            }
            // The timer is moved out and erased before f runs, because f may add timers and so
            // reallocate the vector. The index stays put, as the next timer has slid into this
            // slot. One added by f goes to the end and is reached in this same pass, losing dt as
            // well.
            Timer t = std::move(timers_[i]);
            timers_.erase(timers_.begin() + long(i));
            if (!t.owner.expired()) t.f();
        }
        for (size_t i = 0; i < pieces_.size();) {
            Piece& p = pieces_[i];
            p.t += dt;
            // A piece ends when its root has gone or its tick returns false. Buttons just set a
            // flag that tick reads, so an ad's objects are destroyed here and not inside their own
            // click handler.
            if (!p.root || !p.tick(p, dt)) {
                if (p.root) p.root->engine().Destroy(p.root.get());
                pieces_.erase(pieces_.begin() + long(i));
            } else {
                ++i;
            }
        }
    }

    Object* EnsureOverlay();
    // Needs at least one campaign, since it takes a remainder by their number; callers check
    // first. With three campaigns the picks run 0, 1, 2, 0, and interstitials and banners draw
    // from the same sequence. The reference points into the settings, so callers copy the
    // campaign.
    const HouseAdCampaign& Pick() {
        const HouseAdCampaign& c = settings.campaigns[next_ % settings.campaigns.size()];
        ++next_;  // in turn: the play's random numbers are not ours to take
        return c;
    }
    std::string CaptionText(const std::string& caption) const {
        return settings.translate ? settings.translate(caption) : caption;
    }
    // One of the overlay's own words in the player's language; the English one
    // when nothing translates its key.
    std::string Word(const std::string& key, const std::string& english) const {
        // A translator may answer an unknown key with nothing or with the key itself; both count
        // as untranslated, so the player never sees a raw "AD_CLOSE".
        std::string t = settings.translate ? settings.translate(key) : std::string();
        return t.empty() || t == key ? english : t;
    }

    void ShowInterstitial(std::function<void()> closed);
    Object* MakeBanner(engine::AdPosition pos);
    void ShowVideo(bool rewarded, std::function<void(double)> onReward,
                   std::function<void(engine::VideoResult)> done);

    HouseAdSettings settings;

  private:
    struct Timer {
        float left;
        // Held weakly so that waiting for a load does not keep the ad's state alive.
        std::weak_ptr<void> owner;
        std::function<void()> f;
    };
    std::vector<Timer> timers_;
    std::vector<Piece> pieces_;
    engine::Ref<Object> overlay_;
    size_t next_ = 0;
    friend class OverlayDriver;
};

// The overlay's own component: it drives the timers and pieces each frame.
class OverlayDriver : public engine::Behaviour<OverlayDriver> {
  public:
    // Weak because the overlay can outlive the ads; once they are gone, Update does nothing.
    std::weak_ptr<HouseAds> ads;
    void Update() override {
        // Unscaled time, because a full-screen ad holds the game's time: on scaled time its own
        // countdown would stand still and the close button would not appear.
        if (auto a = ads.lock()) a->Tick(unscaledDeltaTime());
    }
};

namespace {

// With equal anchors, size is the rectangle's own size and pos its centre measured from the
// anchor. With anchors apart, the rectangle stretches with the parent and size is added to the
// stretched size, so a negative value insets it.
Object* Rect(Object* parent, const std::string& name, Vec2 amin, Vec2 amax, Vec2 pos, Vec2 size) {
    Object* o = parent->engine().CreateObject(name, parent);
    auto* rt = o->AddComponent<engine::RectTransform>();
    rt->anchorMin = amin;
    rt->anchorMax = amax;
    rt->pivot = {0.5f, 0.5f};
    rt->anchoredPosition = pos;
    rt->sizeDelta = size;
    return o;
}

Object* Full(Object* parent, const std::string& name) {
    return Rect(parent, name, {0, 0}, {1, 1}, {}, {});
}

engine::Image* Picture(Object* o, const std::string& sprite, Color c = Color::White(),
                       bool tappable = false) {
    auto* img = o->AddComponent<engine::Image>();
    // An empty name gives an image with no sprite: a flat panel in colour c, or a picture whose
    // sprite the caller sets afterwards.
    img->sprite = sprite.empty() ? nullptr : engine::Sprites().Get(sprite);
    img->color = c;
    img->raycastTarget = tappable;
    return img;
}

engine::Label* Text(Object* parent, const std::string& name, Vec2 amin, Vec2 amax, Vec2 pos,
                    Vec2 size, int font, const std::string& text,
                    engine::TextAnchor align = engine::TextAnchor::MiddleCenter) {
    Object* o = Rect(parent, name, amin, amax, pos, size);
    auto* l = o->AddComponent<engine::Label>();
    l->text = text;
    l->fontSize = font;
    l->bold = true;
    l->alignment = align;
    auto* sh = o->AddComponent<engine::Shadow>();
    sh->effectColor = {0, 0, 0, 0.7f};
    sh->effectDistance = {3, -3};
    return l;
}

// The button's anchors coincide, so pos counts from one point. At anchor {1, 1}, pos {-110, -44}
// with size {190, 70} leaves 110 - 95 = 15 units to the right edge and 44 - 35 = 9 to the top.
engine::Button* ButtonAt(Object* parent, const std::string& name, Vec2 anchor, Vec2 pos, Vec2 size,
                         const std::string& text, std::function<void()> onClick) {
    Object* o = Rect(parent, name, anchor, anchor, pos, size);
    Picture(o, "ui_button", Color::White(), true);
    auto* b = o->AddComponent<engine::Button>();
    b->onClick = std::move(onClick);
    Text(o, name + " Label", {0, 0}, {1, 1}, {0, 3}, {-16, 0}, 30, text);
    return b;
}

// Collects base_0, base_1 and so on up to the first missing number, so a gap hides the frames
// after it: 0, 1, 3 gives two frames. Without numbered frames the plain base sprite serves as a
// single one. The result can be empty, and callers must check before taking a remainder by its
// size.
std::vector<const engine::Sprite*> Frames(const std::string& base) {
    std::vector<const engine::Sprite*> out;
    for (int i = 0;; ++i) {
        const engine::Sprite* s = engine::Sprites().Get(base + "_" + std::to_string(i));
        if (!s) break;
        out.push_back(s);
    }
    if (out.empty())
        if (const engine::Sprite* s = engine::Sprites().Get(base)) out.push_back(s);
    return out;
}

}  // namespace

// Returns the one overlay, building it at first use or again if the old one is gone. Null means
// there is no engine yet, and callers must handle that.
Object* HouseAds::EnsureOverlay() {
    if (overlay_) return overlay_.get();
    engine::Engine* e = engine::Engine::Current();
    if (!e) return nullptr;
    Object* o = e->CreateObject("HouseAdsOverlay");
    o->AddComponent<engine::RectTransform>();
    auto* c = o->AddComponent<engine::Canvas>();
    c->sortingOrder = 2000;  // over every scene's own canvases, the curtain too
    c->referenceResolution = {1280, 720};
    c->expand = true;  // the whole ad shows at any window shape
    o->AddComponent<OverlayDriver>()->ads = weak_from_this();
    // Scene loads would otherwise destroy the overlay, and with it the driver, the banner and any
    // ad on show.
    e->DontDestroyOnLoad(o);
    overlay_ = o;
    return o;
}

void HouseAds::ShowInterstitial(std::function<void()> closed) {
    Object* overlay = EnsureOverlay();
    if (!overlay || settings.campaigns.empty()) return;
    // A copy, because Pick's reference points into settings that SettingsOf lets others change.
    const HouseAdCampaign c = Pick();
    engine::Engine& e = overlay->engine();
    Object* root = Full(overlay, "HouseInterstitial");
    Picture(root, "", Color{0.05f, 0.04f, 0.03f, 0.92f}, true);  // nothing behind it takes a tap
    Object* pic = Rect(root, "Picture", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 10}, {1136, 639});
    Picture(pic, c.sprite, Color::White(), true)->preserveAspect = true;
    pic->AddComponent<engine::Button>()->onClick = [link = c.link, &e] { e.app().OpenURL(link); };
    Text(pic, "Caption", {0.5f, 0}, {0.5f, 0}, {0, 110}, {960, 110}, 46, CaptionText(c.caption));
    Text(root, "AdTag", {0, 1}, {0, 1}, {60, -28}, {100, 40}, 24, Word("AD_TAG", "Ad"));
    // Shared by the close button, the keys and the piece's tick. The first close sets it and calls
    // closed; later ones return at once, so closed runs at most once.
    auto shared = std::make_shared<bool>(false);  // closed
    auto closeNow = [shared, closed] {
        if (*shared) return;
        *shared = true;
        if (closed) closed();
    };
    engine::Button* close = ButtonAt(root, "CloseAd", {1, 1}, {-110, -44}, {190, 70},
                                     Word("AD_CLOSE", "Close X"), closeNow);
    // Hidden until closeAfterSeconds have passed; the tick below turns it on.
    close->gameObject().SetActive(false);
    engine::Ref<Object> closeRef = &close->gameObject();
    // The keys are the ad's while it is up, and the game under it stands still.
    auto* modal = root->AddComponent<engine::ModalLayer>();
    modal->holdsTime = true;
    // The keys obey the same wait as the button: while it is hidden, Back and Enter do nothing.
    modal->onBack = modal->onEnter = [closeRef, closeNow] {
        if (closeRef && closeRef->activeSelf()) closeNow();
    };
    const float closeAfter = settings.closeAfterSeconds;
    pieces_.push_back({root, 0, [closeRef, closeAfter, shared](Piece& p, float) {
                           if (p.t >= closeAfter && closeRef && !closeRef->activeSelf())
                               closeRef->SetActive(true);
                           // The first tick after closing returns false, and Tick then destroys
                           // root with everything under it.
                           return !*shared;
                       }});
}

// Builds the strip hidden and leaves showing it to HouseBanner, which knows whether Hide was
// called meanwhile. Returns null without an overlay or campaigns.
Object* HouseAds::MakeBanner(engine::AdPosition pos) {
    Object* overlay = EnsureOverlay();
    if (!overlay || settings.campaigns.empty()) return nullptr;
    const HouseAdCampaign c = Pick();
    engine::Engine& e = overlay->engine();
    // The position decides just between top and bottom; left and right variants are centred too.
    // The strip is 90 high, so a centre 45 in from the edge puts it flush against that edge.
    const bool top = pos == engine::AdPosition::Top || pos == engine::AdPosition::TopLeft ||
                     pos == engine::AdPosition::TopRight;
    const float y = top ? 1.f : 0.f;
    Object* strip =
        Rect(overlay, "HouseBanner", {0.5f, y}, {0.5f, y}, {0, top ? -45.f : 45.f}, {728, 90});
    Picture(strip, "", Color{0.1f, 0.08f, 0.06f, 0.95f}, true);
    strip->AddComponent<engine::Button>()->onClick = [link = c.link, &e] { e.app().OpenURL(link); };
    Object* pic = Rect(strip, "Picture", {0, 0.5f}, {0, 0.5f}, {82, 0}, {152, 86});
    Picture(pic, c.sprite);
    // Stretched across the 728-wide strip and narrowed by 180, the caption is 548 wide. Shifted
    // right by 80 it runs from 170 to 718, clear of the picture, which ends at 82 + 76 = 158.
    Text(strip, "Caption", {0, 0}, {1, 1}, {80, 0}, {-180, 0}, 26, CaptionText(c.caption));
    strip->SetActive(false);
    return strip;
}

// Plays the animated piece. onReward runs when the full length has been watched, before the viewer
// closes it; done runs once, on skip or close, or at once with Failed when there is no overlay. No
// campaign is needed.
void HouseAds::ShowVideo(bool rewarded, std::function<void(double)> onReward,
                         std::function<void(engine::VideoResult)> done) {
    Object* overlay = EnsureOverlay();
    if (!overlay) {
        if (done) done(engine::VideoResult::Failed);
        return;
    }
    Object* root = Full(overlay, rewarded ? "HouseRewardedVideo" : "HouseVideo");
    Picture(root, "sky", Color::White(), true);
    Object* hills = Rect(root, "Hills", {0, 0}, {1, 0}, {0, 150}, {0, 300});
    Picture(hills, "hills_near");
    struct Bird {
        engine::Ref<engine::RectTransform> rt;
        engine::Ref<engine::Image> img;
        std::vector<const engine::Sprite*> frames;
        float speed, y, phase;
    };
    auto birds = std::make_shared<std::vector<Bird>>();
    for (int i = 0; i < 5; ++i) {
        Object* b =
            Rect(root, "Bird " + std::to_string(i), {0, 0.5f}, {0, 0.5f}, {-200, 0}, {190, 150});
        engine::Image* img = Picture(b, "");
        auto frames = Frames("bird" + std::to_string(i) + "_fly");
        if (!frames.empty()) img->sprite = frames.front();
        // Each bird gets its own speed, height and phase so that they do not move in step: bird 2
        // has speed 300, height 10 and phase 1.4.
        birds->push_back({b->GetComponent<engine::RectTransform>(), img, frames,
                          180.f + 60.f * float(i), -160.f + 85.f * float(i), 0.7f * float(i)});
    }
    Object* dogObj = Rect(root, "Dog", {0.5f, 0}, {0.5f, 0}, {0, 150}, {260, 220});
    engine::Image* dog = Picture(dogObj, "");
    auto dogFrames = Frames("dog_walk");
    if (!dogFrames.empty()) dog->sprite = dogFrames.front();
    engine::Label* count =
        Text(root, "Countdown", {0.5f, 1}, {0.5f, 1}, {0, -60}, {900, 80}, 44, "");
    Text(root, "AdTag", {0, 1}, {0, 1}, {60, -28}, {100, 40}, 24, Word("AD_TAG", "Ad"));

    // Shared by the buttons, the keys and the tick: over means the viewer has left, finished that
    // the full length has played and the closing step is done.
    struct State {
        bool over = false, earned = false, finished = false;
    };
    auto st = std::make_shared<State>();
    auto finish = [st, done, rewarded](bool skipped) {
        // The buttons and the keys can both lead here; the first call decides the result and the
        // rest are ignored.
        if (st->over) return;
        st->over = true;
        if (done) done(skipped ? engine::VideoResult::Skipped : engine::VideoResult::Finished);
        (void)rewarded;
    };
    engine::Button* skip = ButtonAt(root, "SkipVideo", {1, 1}, {-110, -44}, {190, 70},
                                    Word("AD_SKIP", "Skip >>"), [finish] { finish(true); });
    skip->gameObject().SetActive(false);
    // Sits exactly where the skip button does. The tick hides skip as it shows close, so one of
    // them at most is on screen.
    engine::Button* close = ButtonAt(root, "CloseVideo", {1, 1}, {-110, -44}, {190, 70},
                                     Word("AD_CLOSE", "Close X"), [finish] { finish(false); });
    close->gameObject().SetActive(false);
    engine::Ref<Object> skipRef = &skip->gameObject(), closeRef = &close->gameObject();
    // Escape and Enter do what the button on show does: skip, then close.
    auto* modal = root->AddComponent<engine::ModalLayer>();
    modal->holdsTime = true;
    modal->onBack = modal->onEnter = [skipRef, closeRef, finish] {
        if (closeRef && closeRef->activeSelf())
            finish(false);
        else if (skipRef && skipRef->activeSelf())
            finish(true);
    };
    // The words are looked up once here, not on every frame of the countdown.
    const std::string rewardIn = Word("AD_REWARD_IN", "Reward in {n} s");
    const std::string endsIn = Word("AD_VIDEO_ENDS_IN", "Video ends in {n} s");
    const std::string earned = Word("AD_REWARD_EARNED", "Reward earned!");
    const std::string thanks = Word("AD_THANKS", "Thanks for watching!");
    engine::Ref<engine::Label> countRef = count;
    engine::Ref<engine::Image> dogRef = dog;
    const float length = settings.videoSeconds, skipAfter = settings.skipAfterSeconds;
    const double amount = settings.rewardAmount;
    pieces_.push_back(
        {root, 0, [=](Piece& p, float) {
             // After skip or close the piece asks for its own removal; nothing below may run, or a
             // skipped video could still pay its reward.
             if (st->over) return false;
             const float t = p.t;
             for (Bird& b : *birds) {
                 if (!b.rt) continue;
                 // Birds cross from x = -200 to 1500 and start again. Bird 2 at t = 2 is at 560 +
                 // 600 - 200 = 960; at t = 4 the sum 1760 wraps to 60, giving -140, back at the
                 // left.
                 float x = std::fmod(b.phase * 400.f + t * b.speed, 1700.f) - 200.f;
                 b.rt->anchoredPosition = {x, b.y + 30.f * std::sin(t * 3.f + b.phase)};
                 if (b.img && !b.frames.empty())
                     b.img->sprite = b.frames[size_t(t * 10.f + b.phase * 3) % b.frames.size()];
             }
             if (dogRef && !dogFrames.empty())
                 dogRef->sprite = dogFrames[size_t(t * 8.f) % dogFrames.size()];
             if (t < length) {
                 // Rounded up, so a ten-second video shows 10 at t = 0.3 and 1 at t = 9.2, and
                 // never 0 while it still runs.
                 int left = int(std::ceil(length - t));
                 if (countRef) {
                     std::string text = rewarded ? rewardIn : endsIn;
                     // A translation without {n} is shown as it stands, with no number.
                     if (size_t at = text.find("{n}"); at != std::string::npos)
                         text.replace(at, 3, std::to_string(left));
                     countRef->text = text;
                 }
                 // This is reached just while the video runs, so with skipAfterSeconds at or above
                 // videoSeconds the skip button never appears.
                 if (t >= skipAfter && skipRef && !skipRef->activeSelf()) skipRef->SetActive(true);
             } else if (!st->finished) {
                 // Set before the reward is given, so that the frames until the viewer closes the
                 // ad do not pay it again.
                 st->finished = true;
                 if (rewarded && onReward) onReward(amount);
                 if (countRef) countRef->text = rewarded ? earned : thanks;
                 if (skipRef) skipRef->SetActive(false);
                 if (closeRef) closeRef->SetActive(true);
             }
             return true;
         }});
}

std::shared_ptr<HouseAds> MakeHouseAds(HouseAdSettings settings) {
    return std::make_shared<HouseAds>(std::move(settings));
}

// A live reference, valid as long as ads is. Callers see HouseAds as an incomplete type, so this
// is their way to its settings; changes apply to whatever reads them next.
HouseAdSettings& SettingsOf(HouseAds& ads) {
    return ads.settings;
}

// ---- the ad network ------------------------------------------------------------------------

namespace {

// An ad's state lives apart from the ad object, in a shared_ptr that the ad holds. Pending
// callbacks keep weak pointers to it, and failing to lock one tells them that the ad is gone.
struct AdState {
    engine::AdHandlers handlers;
    bool loaded = false;
    bool loading = false;
};

// A full-screen ad is ready or not; the answer reaches its handlers unless
// the ad is gone by then.
void LoadFullScreen(HouseAds& ads, const std::shared_ptr<AdState>& state) {
    // A new load withdraws the ad that was ready, so Show does nothing until the answer comes.
    state->loaded = false;
    std::weak_ptr<AdState> weak = state;
    ads.ScheduleLoad(state, [weak](bool ok) {
        // The lock also keeps the state alive through the handler, which may itself drop the ad.
        // Handlers are read at this moment, so ones set after Load began still count.
        auto st = weak.lock();
        if (!st) return;
        st->loaded = ok;
        if (ok && st->handlers.loaded) st->handlers.loaded();
        if (!ok && st->handlers.failedToLoad) st->handlers.failedToLoad("no fill");
    });
}

class HouseInterstitial : public engine::IInterstitialAd {
  public:
    explicit HouseInterstitial(std::shared_ptr<HouseAds> ads) : ads_(std::move(ads)) {}
    void SetHandlers(engine::AdHandlers h) override { st_->handlers = std::move(h); }
    void Load(const engine::AdRequest&) override { LoadFullScreen(*ads_, st_); }
    bool IsLoaded() const override { return st_->loaded; }
    void Show() override {
        if (!st_->loaded) return;
        // One load pays for one showing; another Show needs another Load first.
        st_->loaded = false;
        // The close handler may outlive this object: the manager drops its
        // interstitial as soon as it is shown.
        std::weak_ptr<AdState> weak = st_;
        ads_->ShowInterstitial([weak] {
            if (auto st = weak.lock(); st && st->handlers.closed) st->handlers.closed();
        });
    }

  private:
    std::shared_ptr<HouseAds> ads_;
    std::shared_ptr<AdState> st_ = std::make_shared<AdState>();
};

class HouseBanner : public engine::IBannerView {
  public:
    HouseBanner(std::shared_ptr<HouseAds> ads, engine::AdPosition pos)
        : ads_(std::move(ads)), pos_(pos) {}
    ~HouseBanner() override {
        // The strip hangs under the overlay, which outlives scenes, so nothing else would remove
        // it with its banner.
        if (strip_) strip_->engine().Destroy(strip_.get());
    }
    void SetHandlers(engine::AdHandlers h) override { st_->handlers = std::move(h); }
    void Load(const engine::AdRequest&) override {
        std::weak_ptr<AdState> weak = st_;
        // Capturing this is sound because the state is owned by the banner: if it still locks, the
        // banner exists. The handler is called last, so one that drops the banner leaves no later
        // use of this.
        ads_->ScheduleLoad(st_, [this, weak](bool ok) {
            auto st = weak.lock();
            if (!st) return;  // the banner is gone, and this with it
            st->loaded = ok;
            if (ok) {
                strip_ = ads_->MakeBanner(pos_);
                // A loaded banner shows itself without a call to Show, unless Hide came during the
                // wait.
                if (strip_ && !hidden_) strip_->SetActive(true);
                if (st->handlers.loaded) st->handlers.loaded();
            } else if (st->handlers.failedToLoad) {
                st->handlers.failedToLoad("no fill");
            }
        });
    }
    void Show() override {
        hidden_ = false;
        if (strip_) strip_->SetActive(true);
    }
    void Hide() override {
        hidden_ = true;
        if (strip_) strip_->SetActive(false);
    }

  private:
    std::shared_ptr<HouseAds> ads_;
    engine::AdPosition pos_;
    std::shared_ptr<AdState> st_ = std::make_shared<AdState>();
    engine::Ref<Object> strip_;
    bool hidden_ = false;
};

class HouseRewarded : public engine::IRewardedVideo {
  public:
    explicit HouseRewarded(std::shared_ptr<HouseAds> ads) : ads_(std::move(ads)) {}
    void SetHandlers(engine::AdHandlers h) override { st_->handlers = std::move(h); }
    void Load(const engine::AdRequest&, const std::string&) override { LoadFullScreen(*ads_, st_); }
    bool IsLoaded() const override { return st_->loaded; }
    void Show() override {
        if (!st_->loaded) return;
        st_->loaded = false;
        std::weak_ptr<AdState> weak = st_;
        ads_->ShowVideo(
            true,
            [weak](double amount) {
                if (auto st = weak.lock(); st && st->handlers.rewarded)
                    st->handlers.rewarded(amount);
            },
            [weak](engine::VideoResult) {
                if (auto st = weak.lock(); st && st->handlers.closed) st->handlers.closed();
            });
    }

  private:
    std::shared_ptr<HouseAds> ads_;
    std::shared_ptr<AdState> st_ = std::make_shared<AdState>();
};

}  // namespace

// The rewarded video is built from the member ads_, not the parameter, which has been moved from
// by then. This relies on ads_ being declared before rewarded_ in the class.
HouseAdNetwork::HouseAdNetwork(std::shared_ptr<HouseAds> ads)
    : ads_(std::move(ads)), rewarded_(std::make_unique<HouseRewarded>(ads_)) {}

HouseAdNetwork::~HouseAdNetwork() = default;

void HouseAdNetwork::Initialize(const std::string& appId) {
    engine::Log::Debug("house ads: initialised for " + appId);
}

std::unique_ptr<engine::IInterstitialAd> HouseAdNetwork::CreateInterstitial(const std::string&) {
    return std::make_unique<HouseInterstitial>(ads_);
}

std::unique_ptr<engine::IBannerView> HouseAdNetwork::CreateBanner(const std::string&,
                                                                  engine::AdPosition pos) {
    return std::make_unique<HouseBanner>(ads_, pos);
}

engine::IRewardedVideo& HouseAdNetwork::RewardedVideo() {
    return *rewarded_;
}

// The settings are shared, so this reaches the interstitials, banners and rewarded video alike,
// from their next Load on.
void HouseAdNetwork::SetFailLoads(bool fail) {
    ads_->settings.failLoads = fail;
}

void HouseVideoAds::Show(std::function<void(engine::VideoResult)> done) {
    // A failed show calls done before Show returns, so callers must be ready for the answer at
    // once.
    if (ads_->settings.failVideos) {
        if (done) done(engine::VideoResult::Failed);
        return;
    }
    ads_->ShowVideo(false, nullptr, std::move(done));
}

void HouseVideoAds::SetFailShows(bool fail) {
    ads_->settings.failVideos = fail;
}

}  // namespace desktop

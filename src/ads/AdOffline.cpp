/*
 * Runs the panel's close lock and passes the player's choices on by message. A manager's
 * SetBlocked message starts the countdown, Update runs it down and fills the icon, and until it
 * ends CloseOfflineAd does nothing, while ShowAd works throughout.
 */
#include "ads/AdOffline.h"

void AdOffline::DeclareMessages(engine::MessageTable<AdOffline>& m) {
    m.Accept("SetBlocked", &AdOffline::SetBlocked);
}

void AdOffline::SetBlocked() {
    blocked = true;
    timer = blockCloseButtonTime;
    if (closeIcon) closeIcon->fillAmount = 0;
}

void AdOffline::Update() {
    // Up while it has any size: growing, on show and shrinking away.
    const bool up = gameObject().localScale().x > 0;
    if (keys && keys->enabled() != up) keys->setEnabled(up);
    if (veil && veil->activeSelf() != up) veil->SetActive(up);
    const engine::Image* img = gameObject().GetComponent<engine::Image>();
    // Comparing sprites limits the lookup to a change of picture; one without an entry clears the
    // words.
    if (caption && img && img->sprite != captioned_) {
        captioned_ = img->sprite;
        auto it = captioned_ ? captions.find(captioned_->name) : captions.end();
        caption->text = it == captions.end() ? std::string() : it->second;
    }
    if (!blocked) return;
    timer -= deltaTime();
    // Tested before the division, so a block time of 0 unlocks at once. With 7 seconds and 5.25
    // left, the icon is a quarter full.
    if (timer <= 0) {
        if (closeIcon) closeIcon->fillAmount = 1;
        blocked = false;
    } else if (closeIcon) {
        closeIcon->fillAmount = (blockCloseButtonTime - timer) / blockCloseButtonTime;
    }
}

engine::Object* AdOffline::Manager() const {
    // The picture, and so its link, is the one its own manager picked.
    if (shownBy) return shownBy.get();
    return engine().Find("MirvoAdsManager");
}

void AdOffline::ShowAd() {
    if (engine::Object* m = Manager()) m->SendMessage("OpenAd");
}

void AdOffline::CloseOfflineAd() {
    if (blocked) return;
    if (engine::Object* m = Manager()) m->SendMessage("CloseAd");
}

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
    const engine::Image* img = gameObject().GetComponent<engine::Image>();
    if (caption && img && img->sprite != captioned_) {
        captioned_ = img->sprite;
        auto it = captioned_ ? captions.find(captioned_->name) : captions.end();
        caption->text = it == captions.end() ? std::string() : it->second;
    }
    if (!blocked) return;
    timer -= deltaTime();
    if (timer <= 0) {
        if (closeIcon) closeIcon->fillAmount = 1;
        blocked = false;
    } else if (closeIcon) {
        closeIcon->fillAmount = (blockCloseButtonTime - timer) / blockCloseButtonTime;
    }
}

void AdOffline::ShowAd() {
    if (engine::Object* m = engine().Find("MirvoAdsManager")) m->SendMessage("OpenAd");
}

void AdOffline::CloseOfflineAd() {
    if (blocked) return;
    if (engine::Object* m = engine().Find("MirvoAdsManager")) m->SendMessage("CloseAd");
}

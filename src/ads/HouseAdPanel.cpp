/*
 * Puts a random picture on the panel and moves it through growing, shown, shrinking and hidden.
 * ShowOn and StartHiding only set the state and restart the timer; the owner must call Animate
 * every frame to carry it on. OpenOn skips the shrinking and hides at once.
 */
#include "ads/HouseAdPanel.h"

#include "ads/AdOffline.h"

namespace {

void Apply(engine::Object* panel, float scale, float alpha) {
    if (!panel) return;
    panel->setLocalScale({scale, scale, scale});
    if (auto* img = panel->GetComponent<engine::Image>())
        img->color = engine::Color(1, 1, 1, alpha);
}

}  // namespace

bool HouseAdPanel::ShowOn(engine::Object& self, const std::string& emptyListError) {
    if (adsList.empty()) {
        engine::Log::Error(emptyListError);
        return false;
    }
    engine::Engine& e = self.engine();
    engine::Object* panel = e.Find("AdPanel");
    if (!panel) return false;
    adPanel = panel;
    // Set on every show, since several managers can use the same panel.
    if (auto* offline = panel->GetComponent<AdOffline>()) offline->shownBy = &self;
    randAd = e.random().Range(0, int(adsList.size()));
    if (auto* img = panel->GetComponent<engine::Image>()) img->sprite = adsList[size_t(randAd)];
    panel->setLocalScale({1, 1, 1});
    panel->SendMessage("SetBlocked");
    offlineTimer = 0;
    offlineStatus = OfflineStatus::SHOWING;
    return true;
}

void HouseAdPanel::OpenOn(engine::Engine& e) {
    offlineStatus = OfflineStatus::HIDE;
    if (adPanel) adPanel->setLocalScale({0, 0, 0});
    // The links may be fewer than the pictures or blank; a tap then just closes the panel.
    if (randAd >= 0 && size_t(randAd) < adsLinks.size() && !adsLinks[size_t(randAd)].empty())
        e.app().OpenURL(adsLinks[size_t(randAd)]);
}

void HouseAdPanel::StartHiding() {
    offlineTimer = 0;
    offlineStatus = OfflineStatus::HIDING;
}

void HouseAdPanel::Animate(float d) {
    // The panel may have gone with its scene; the state still runs to its end.
    engine::Object* panel = adPanel.get();
    if (offlineStatus == OfflineStatus::SHOWING) {
        // The timer is a fraction of the whole time: at 0.5 seconds, a 0.1 second frame adds 0.2.
        offlineTimer += d / offlineShowAdTime;
        if (offlineTimer >= 1) {
            offlineTimer = 1;
            offlineStatus = OfflineStatus::SHOW;
        }
        Apply(panel, offlineTimer, offlineTimer);
    }
    if (offlineStatus == OfflineStatus::HIDING) {
        offlineTimer += d / offlineShowAdTime;
        if (offlineTimer >= 1) {
            // Capped so the last scale is exactly 0, as AdOffline counts any size above 0 as still
            // up.
            offlineTimer = 1;
            offlineStatus = OfflineStatus::HIDE;
        }
        Apply(panel, 1 - offlineTimer, 1 - offlineTimer);
    }
}

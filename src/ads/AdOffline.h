#pragma once
// The house-ad panel ("AdPanel"): its close button stays blocked for a few
// seconds after the panel appears, the close icon filling up meanwhile; the
// player's tap and close go to the manager that put the picture up (the
// house-ads manager, found by name, unless another said it was the one).
// While the panel has any size it is up: it owns the keyboard (Escape and
// Enter close it once closing is allowed) and its veil keeps taps off the
// screen under it.
#include <map>
#include <string>

#include "engine/engine.h"

class AdOffline : public engine::Behaviour<AdOffline> {
  public:
    engine::Ref<engine::Image> closeIcon;
    float blockCloseButtonTime = 7;
    float timer = 0;
    bool blocked = false;

    // The picture's words (in the player's language), by sprite name: the
    // pictures themselves carry none.
    engine::Ref<engine::Label> caption;
    std::map<std::string, std::string> captions;

    // Designer-set, optional: the panel's keyboard layer and the veil behind it.
    engine::Ref<engine::ModalLayer> keys;
    engine::Ref<engine::Object> veil;
    // The manager whose picture is on show; set by the manager as it shows it.
    engine::Ref<engine::Object> shownBy;

    void Update() override;
    void SetBlocked();
    void ShowAd();
    void CloseOfflineAd();

    static void DeclareMessages(engine::MessageTable<AdOffline>& m);

  private:
    engine::Object* Manager() const;
    const engine::Sprite* captioned_ = nullptr;
};

#pragma once
// The house-ad panel ("AdPanel"): its close button stays blocked for a few
// seconds after the panel appears, the close icon filling up meanwhile; the
// player's tap and close go to the house-ads manager by name.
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

    void Update() override;
    void SetBlocked();
    void ShowAd();
    void CloseOfflineAd();

    static void DeclareMessages(engine::MessageTable<AdOffline>& m);

  private:
    const engine::Sprite* captioned_ = nullptr;
};

#pragma once
// The part the house-ads manager and the video manager share: a random
// picture on the scene's "AdPanel", grown in and shrunk away, its link opened
// when tapped.
#include <string>
#include <vector>

#include "engine/engine.h"

class HouseAdPanel {
  public:
    enum class OfflineStatus { HIDE = 0, SHOWING = 1, SHOW = 2, HIDING = 3 };

    float offlineTimer = 0;
    float offlineShowAdTime = 0.5f;
    OfflineStatus offlineStatus = OfflineStatus::HIDE;
    engine::Ref<engine::Object> adPanel;
    std::vector<const engine::Sprite*> adsList;  // designer-set
    std::vector<std::string> adsLinks;           // designer-set, same index as adsList
    int randAd = 0;

  protected:
    // Returns false (and changes nothing) when there is nothing to show. The
    // panel's taps and close go back to `self`, the manager's own object.
    bool ShowOn(engine::Object& self, const std::string& emptyListError);
    void OpenOn(engine::Engine& e);
    void StartHiding();
    void Animate(float d);
};

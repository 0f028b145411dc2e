#pragma once
// The maker's own ads, one instance kept across scene loads: a random house
// picture on the scene's "AdPanel", its link opened when the player taps it.
#include "ads/HouseAdPanel.h"
#include "engine/engine.h"

class MirvoAdsManager : public engine::Behaviour<MirvoAdsManager>, public HouseAdPanel {
  public:
    static MirvoAdsManager* Instance() { return instance.get(); }

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

    void ShowAd();
    void OpenAd();
    void CloseAd();

    static void DeclareMessages(engine::MessageTable<MirvoAdsManager>& m);

  private:
    static inline engine::Ref<MirvoAdsManager> instance;
};

/*
 * Joins the shared panel code to this manager's object: ShowAd puts a picture up, the panel
 * answers with OpenAd or CloseAd, and Update drives the animation.
 */
#include "ads/MirvoAdsManager.h"

void MirvoAdsManager::DeclareMessages(engine::MessageTable<MirvoAdsManager>& m) {
    m.Accept("OpenAd", &MirvoAdsManager::OpenAd);
    m.Accept("CloseAd", &MirvoAdsManager::CloseAd);
}

void MirvoAdsManager::Awake() {
    // The first instance stays; a later one destroys its own object.
    if (instance && instance.get() != this) {
        engine().Destroy(&gameObject());
        return;
    }
    instance = this;
    engine().DontDestroyOnLoad(&gameObject());
}

void MirvoAdsManager::OnDestroy() {
    if (instance.get() == this) instance = nullptr;
}

void MirvoAdsManager::Update() {
    Animate(deltaTime());
}

void MirvoAdsManager::ShowAd() {
    ShowOn(gameObject(), "MirvoAdsManager-ShowOfflineAd: offline ads is empty;");
}

void MirvoAdsManager::OpenAd() {
    OpenOn(engine());
}

void MirvoAdsManager::CloseAd() {
    StartHiding();
}

#include "scenes/LoadingScene.h"

void LoadingScene::LoadScene(const std::string& sceneName) {
    sceneToLoad = sceneName;
    engine().LoadScene(sceneName);
}

#include "content/scenes.h"

#include "engine/engine.h"
#include "scenes/TestScene.h"

namespace content {

void RegisterScenes(engine::Engine& e) {
    e.RegisterScene("Start", BuildStartScene);
    e.RegisterScene("Game", BuildGameScene);
    e.RegisterScene("Menu", BuildMenuScene);
    e.RegisterScene("SetNick", BuildSetNickScene);
    e.RegisterScene("LangSwitch", BuildLangSwitchScene);
    e.RegisterScene("Scores", BuildScoresScene);
    RegisterTestScene(e);
}

std::vector<std::string> FirstViewSprites(const std::string& scene) {
    if (scene == "Start") return {kIntroLogo};
    return {};
}

}  // namespace content

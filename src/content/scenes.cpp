/*
 * Ties each scene name to its builder, and tells which sprites a scene's first frame needs and how
 * large.
 */
#include "content/scenes.h"

#include "content/test_scene.h"
#include "engine/engine.h"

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

// At a window height of 1080 the logo's side is 300 * 1080 / 720 = 450 pixels.
std::vector<FirstViewSprite> FirstViewSprites(const std::string& scene, int windowHeight) {
    // The canvases keep 720 units over the window's height.
    if (scene == "Start") return {{kIntroLogo, kIntroLogoSide * float(windowHeight) / 720.f}};
    return {};
}

}  // namespace content

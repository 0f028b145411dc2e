#include "content/scenes.h"

#include "engine/engine.h"
#include "scenes/TestScene.h"

namespace content {

void RegisterScenes(engine::Engine& e) {
    e.RegisterScene("Game", BuildGameScene);
    e.RegisterScene("Menu", BuildMenuScene);
    RegisterTestScene(e);
}

}  // namespace content

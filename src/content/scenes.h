#pragma once
// The game's scenes, registered by name.
namespace engine {
class Engine;
}

namespace content {
void RegisterScenes(engine::Engine& engine);
void BuildStartScene(engine::Engine& engine);
void BuildGameScene(engine::Engine& engine);
void BuildMenuScene(engine::Engine& engine);
void BuildSetNickScene(engine::Engine& engine);
void BuildLangSwitchScene(engine::Engine& engine);
void BuildScoresScene(engine::Engine& engine);
}  // namespace content

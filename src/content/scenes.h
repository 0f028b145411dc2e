#pragma once
// The game's scenes, registered by name.
#include <string>
#include <vector>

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

// The sprites a scene's first frame shows, to be made while the window opens
// (the rest of the first frame lies under a cover or is made by the frame).
struct FirstViewSprite {
    std::string sprite;
    float pixels;  // its longer side on a window of the given height
};
std::vector<FirstViewSprite> FirstViewSprites(const std::string& scene, int windowHeight);
// The maker's logo, all the title shows until its black fades, and its side
// in canvas units.
inline const char* const kIntroLogo = "logo_mirvo";
inline constexpr float kIntroLogoSide = 300;
}  // namespace content

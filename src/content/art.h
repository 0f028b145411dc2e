#pragma once
// The game's art: SVG sprites (assets/art, embedded in the binary) registered
// by name in engine::Sprites(), and the animation controllers of the creatures.
#include <memory>
#include <string>
#include <vector>

#include "engine/render.h"

class Flags;

namespace content {

// Registers every sprite once; later calls do nothing.
void RegisterArt();
void RegisterCreatureArt();  // birds, duck, dog, effects
void RegisterSceneryArt();   // landscape, props, clouds, interface
void RegisterAdArt();        // house-ad pictures
void RegisterMenuArt();      // curtain, logo, menu icons, mode pictures, flags
const std::vector<std::string>& MenuArtNames();

// The thirty flag pictures: "flag_pl" for the field plFlag, "flag_unknown"
// for unknownFlag. SetFlagSprites fills every field of a Flags component.
std::string FlagSpriteName(const std::string& field);
void SetFlagSprites(Flags& flags);

// A registered sprite by name; logs an error line and returns null when unknown.
const engine::Sprite* Sprite(const std::string& name);

std::shared_ptr<const engine::AnimatorController> BirdController(int kind);  // 0..4
std::shared_ptr<const engine::AnimatorController> DuckController();
std::shared_ptr<const engine::AnimatorController> DogController();
// A one-shot effect: "fx_hit", "fx_tpout", "fx_tpin", "fx_shot", "fx_splinter".
std::shared_ptr<const engine::AnimatorController> EffectController(const std::string& name);

}  // namespace content

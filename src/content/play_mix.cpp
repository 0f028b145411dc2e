/*
 * Sorts a clip's name into a layer by exact, case-sensitive match, except the dog's sounds, which
 * go by prefix.
 */
#include "content/play_mix.h"

namespace content {

Layer LayerOf(std::string_view name) {
    if (name == "MENU" || name == "GAME") return Layer::Music;
    if (name == "shot") return Layer::Shots;
    if (name == "bird0" || name == "bird1" || name == "bird2") return Layer::Birds;
    if (name.starts_with("dog")) return Layer::Dog;
    return Layer::Interface;
}

}  // namespace content

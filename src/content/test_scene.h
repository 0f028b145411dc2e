#pragma once
// The diagnostics scene "Test": every sprite, the creatures' animations, every
// sound, text in the five languages, a text field, a scroll view, the frame
// rate and the facts the platform reports.
#include <string>
#include <vector>

namespace engine {
class Engine;
}

void RegisterTestScene(engine::Engine& engine);

// One line in each of the game's languages, chosen for the letters that give
// fonts trouble.
const std::vector<std::string>& TestSampleLines();

#pragma once
// The curtain every scene change goes through.
#include <string>

#include "engine/engine.h"

class LoadingScene : public engine::Behaviour<LoadingScene> {
public:
    void LoadScene(const std::string& sceneName);
    const std::string& target() const { return sceneToLoad; }

private:
    std::string sceneToLoad = "Game0";
};

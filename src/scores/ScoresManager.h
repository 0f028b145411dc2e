#pragma once
// The score book: every finished play is appended to "Scores.json" in the
// persistent data folder.
#include <string>

#include "engine/engine.h"
#include "gameplay/Dictionaries.h"

class ScoresManager : public engine::Behaviour<ScoresManager> {
public:
    std::string filePath;

    void Start() override;
    void AddScore(double score, double time, double wave, GameMode gameMode, DifficultMode difficult);
};

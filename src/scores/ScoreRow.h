#pragma once
// One row of a score list: rank, score, time, wave, nickname and flag. Rows
// are clones of a template; the list's game mode decides which columns show.
#include <string>

#include "engine/engine.h"
#include "model/Dictionaries.h"

class ScoreRow : public engine::Behaviour<ScoreRow> {
  public:
    engine::Ref<engine::Label> noLab;
    engine::Ref<engine::Label> scoreLab;
    engine::Ref<engine::Label> timeLab;
    engine::Ref<engine::Label> waveLab;
    engine::Ref<engine::Label> nickLab;
    engine::Ref<engine::Image> flagImg;

    void SetScoreValues(int no, int score, int wave, float time, const std::string& nick,
                        const std::string& language, bool myScore, GameMode gameMode);
    // Makes this row the list's headings: the names of the columns the mode
    // fills, the others left empty, no flag.
    void SetHeadings(GameMode gameMode);
    static std::string GetTimeString(float time);
};

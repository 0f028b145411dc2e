#include "scores/ScoreRow.h"

#include <cmath>

#include "localization/Flags.h"

namespace {
void Set(const engine::Ref<engine::Label>& l, const std::string& text) {
    if (l) l->text = text;
}
}  // namespace

void ScoreRow::SetScoreValues(int no, int score, int wave, float time, const std::string& nick,
                              const std::string& language, bool myScore, GameMode gameMode) {
    const std::string n = std::to_string(no);
    switch (gameMode) {
        case GameMode::WAVES:
            Set(noLab, n), Set(scoreLab, std::to_string(score)), Set(timeLab, GetTimeString(time));
            Set(waveLab, std::to_string(wave)), Set(nickLab, nick);
            break;
        case GameMode::BBIRDS_100:
            Set(noLab, n), Set(scoreLab, ""), Set(timeLab, GetTimeString(time)), Set(waveLab, ""), Set(nickLab, nick);
            break;
        case GameMode::TIME_FOR_BIRDS:
            Set(noLab, n), Set(scoreLab, std::to_string(score)), Set(timeLab, GetTimeString(time));
            Set(waveLab, ""), Set(nickLab, nick);
            break;
        case GameMode::PASSING_TIME:
            Set(noLab, n), Set(scoreLab, std::to_string(score)), Set(timeLab, ""), Set(waveLab, "");
            Set(nickLab, nick);
            break;
        default:
            break;
    }
    if (myScore)
        for (const auto* l : {&noLab, &scoreLab, &timeLab, &waveLab, &nickLab})
            if (*l) (*l)->color = engine::Color{0, 1, 0, 1};
    if (Flags* flags = engine().FindComponent<Flags>("Flags"); flags && flagImg)
        flagImg->sprite = flags->GetFlagSprite(language);
}

std::string ScoreRow::GetTimeString(float time) {
    const int minutes = static_cast<int>(time / 60.f);
    const int seconds = static_cast<int>(std::fmod(time, 60.f));
    const int hundredths = static_cast<int>(std::fmod(time * 100.f, 100.f));
    std::string s = std::to_string(minutes);
    s += seconds < 10 ? ":0" : ":";
    s += std::to_string(seconds);
    s += hundredths < 10 ? ":0" : ":";
    s += std::to_string(hundredths);
    return s;
}

/*
 * Fills one row of a score table, either with a play's values or with column headings. Both
 * methods choose by game mode which columns show and blank the others, so their choices must agree
 * or a heading would stand over an empty column. Labels and the flag image may be unset, and are
 * then skipped.
 */
#include "scores/ScoreRow.h"

#include <cmath>

#include "localization/Flags.h"
#include "localization/Translations.h"

namespace {
void Set(const engine::Ref<engine::Label>& l, const std::string& text) {
    if (l) l->text = text;
}
}  // namespace

void ScoreRow::SetScoreValues(int no, int score, int wave, float time, const std::string& nick,
                              const std::string& language, bool myScore, GameMode gameMode) {
    const std::string n = std::to_string(no), points = std::to_string(score),
                      waves = std::to_string(wave);
    const std::string clock = GetTimeString(time);
    // The columns each mode shows; a mode the table lacks leaves the row as it is.
    struct Columns {
        // Pointers to the strings above, valid only during this call. A null `score` means no case
        // matched, and the labels then keep their text; the colour and flag below are still set.
        const std::string *score, *time, *wave;
    };
    static const std::string none;
    Columns c{};
    switch (gameMode) {
        case GameMode::WAVES:
            c = {&points, &clock, &waves};
            break;
        case GameMode::BBIRDS_100:
            c = {&none, &clock, &none};
            break;
        case GameMode::TIME_FOR_BIRDS:
            c = {&points, &clock, &none};
            break;
        case GameMode::PASSING_TIME:
            c = {&points, &none, &none};
            break;
        default:
            break;
    }
    if (c.score) {
        Set(noLab, n);
        Set(scoreLab, *c.score);
        Set(timeLab, *c.time);
        Set(waveLab, *c.wave);
        Set(nickLab, nick);
    }
    // The player's own row is drawn in green, whatever the mode.
    if (myScore)
        for (const auto* l : {&noLab, &scoreLab, &timeLab, &waveLab, &nickLab})
            if (*l) (*l)->color = engine::Color{0, 1, 0, 1};
    if (Flags* flags = engine().FindComponent<Flags>("Flags"); flags && flagImg)
        flagImg->sprite = flags->GetFlagSprite(language);
}

// Repeats the mode table of SetScoreValues as conditions; change the two together. A mode unknown
// there gets score and time headings here.
void ScoreRow::SetHeadings(GameMode gameMode) {
    const bool score = gameMode != GameMode::BBIRDS_100;
    const bool time = gameMode != GameMode::PASSING_TIME;
    const bool wave = gameMode == GameMode::WAVES;
    auto t = [](const char* key) { return Translations::GetTranslationByKey(key); };
    Set(noLab, "#");
    Set(nickLab, t("SCORES_HEAD_PLAYER"));
    Set(scoreLab, score ? t("SCORES_HEAD_SCORE") : "");
    Set(timeLab, time ? t("SCORES_HEAD_TIME") : "");
    Set(waveLab, wave ? t("SCORES_HEAD_WAVE") : "");
    if (flagImg) flagImg->sprite = nullptr;
}

// Minutes, seconds and hundredths, each cut down rather than rounded: 65.5 gives 1, 5 and 50, so
// "1:05:50". Minutes do not roll over into hours: 3725 seconds reads "62:05:00".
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

/*
 * Turns game modes and difficulties into their member names and back, with the NameOf switches as
 * the one place the spelling is kept, since the parsers compare their input against NameOf's
 * result.
 */
#include "model/Dictionaries.h"

std::string NameOf(GameMode m) {
    switch (m) {
        case GameMode::WAVES:
            return "WAVES";
        case GameMode::BBIRDS_100:
            return "BBIRDS_100";
        case GameMode::TIME_FOR_BIRDS:
            return "TIME_FOR_BIRDS";
        case GameMode::PASSING_TIME:
            return "PASSING_TIME";
        default:
            return "";
    }
}

std::string NameOf(DifficultMode d) {
    switch (d) {
        case DifficultMode::EASY:
            return "EASY";
        case DifficultMode::NORMAL:
            return "NORMAL";
        case DifficultMode::HARD:
            return "HARD";
        default:
            return "";
    }
}

// The match is exact, so "WAVES" parses and "waves" does not. NONE is left out of the list, so its
// empty text gives nullopt rather than NONE.
std::optional<GameMode> ParseGameMode(std::string_view n) {
    for (GameMode m :
         {GameMode::WAVES, GameMode::BBIRDS_100, GameMode::TIME_FOR_BIRDS, GameMode::PASSING_TIME})
        if (NameOf(m) == n) return m;
    return std::nullopt;
}

std::optional<DifficultMode> ParseDifficultMode(std::string_view n) {
    for (DifficultMode d : {DifficultMode::EASY, DifficultMode::NORMAL, DifficultMode::HARD})
        if (NameOf(d) == n) return d;
    return std::nullopt;
}

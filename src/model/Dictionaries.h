#pragma once
// The game's shared enumerations. Their integer values go into the preference
// store; their member names, as text, into score records and service requests,
// where NONE travels as the empty text.
#include <optional>
#include <string>
#include <string_view>

#include "engine/component.h"

enum class GameMode { NONE = -1, WAVES = 0, BBIRDS_100 = 1, TIME_FOR_BIRDS = 2, PASSING_TIME = 3 };
enum class DifficultMode { NONE = -1, EASY = 0, NORMAL = 1, HARD = 2 };
enum class Weapons { PISTOL = 0, MINIGUN = 1, SHOOTGUN = 2, ROCKETS_LAUNCHER = 3 };
enum class ScreenSize { SMALL = 0, MEDIUM = 1, BIG = 2 };
enum class ScoreListType { MY = -10, WEEK = 7, MONTH = 30, ALL = 0 };

// A component with no behaviour of its own: it holds the enumerations.
class Dictionaries : public engine::Behaviour<Dictionaries> {
  public:
    using GameMode = ::GameMode;
    using DifficultMode = ::DifficultMode;
    using Weapons = ::Weapons;
    using ScreenSize = ::ScreenSize;
    using ScoreListType = ::ScoreListType;
};

// The modes whose clock counts down to the end of the play.
inline bool CountsDown(GameMode m) {
    return m == GameMode::TIME_FOR_BIRDS || m == GameMode::PASSING_TIME;
}

// The mode a play runs in: a stored value outside the four modes plays WAVES,
// so a damaged setting still gives a play with counters and an end.
inline GameMode PlayableMode(GameMode m) {
    return m >= GameMode::WAVES && m <= GameMode::PASSING_TIME ? m : GameMode::WAVES;
}

// Member names; a value outside the enumeration (or NONE) gives the empty text.
std::string NameOf(GameMode m);
std::string NameOf(DifficultMode d);
std::optional<GameMode> ParseGameMode(std::string_view name);
std::optional<DifficultMode> ParseDifficultMode(std::string_view name);

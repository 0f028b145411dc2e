#pragma once
// What a field's text may hold. Each rule answers yes or no; the handlers
// turn a no into a 400 that names the field, never its value.
#include <optional>
#include <string_view>

namespace scores {

// Code points of valid UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF), or nullopt.
std::optional<size_t> CountCodePoints(std::string_view text);

// 1 to 32 code points of valid UTF-8, something a reader sees (not only
// white space, zero-width or format characters), no control characters and
// no bidirectional embeddings, overrides or isolates. Kept as sent, leading
// and trailing spaces included.
bool IsValidNick(std::string_view text);

// Empty (a device with no known culture) or up to 16 letters, digits, '-'
// and '_'.
bool IsValidLanguage(std::string_view text);

// A list's language filter: empty, or one of the game's interface languages
// ("EN", "PL", "ZH", "JA", "DE", either case). Anything else matches no
// player's culture and would only cost a full scan.
bool IsListLanguage(std::string_view text);

// A client's own id for a play: 1 to 64 ASCII letters, digits, '-' and '_'
// (a GUID is the intended form).
bool IsValidPlayId(std::string_view text);

// Up to 64 code points of UTF-8 without control characters.
bool IsValidGroup(std::string_view text);

// Up to 128 bytes of UTF-8 without NUL: kept for support, shown nowhere.
bool IsValidDeviceField(std::string_view text);

// 36 characters in the 8-4-4-4-12 grouping of a GUID, hexadecimal digits of
// either case (`upperOnly` for game keys, which are configured upper-case).
bool IsGuidForm(std::string_view text, bool upperOnly);

// Every difficulty and game mode a play can have. A list that filters on
// neither reads one ordered run per pair and merges them, so the lists
// stay closed.
inline constexpr std::string_view kDifficultNames[] = {"EASY", "NORMAL", "HARD"};
inline constexpr std::string_view kGameModeNames[] = {"WAVES", "BBIRDS_100", "TIME_FOR_BIRDS",
                                                      "PASSING_TIME"};

bool IsDifficultName(std::string_view text);
bool IsGameModeName(std::string_view text);

}  // namespace scores

/*
 * Checks the text of request fields, one stateless yes-or-no function per kind of field. The rules
 * that count characters or demand UTF-8 decode through records::NextCodePoint or CheckNick, while
 * identifiers are compared byte by byte against a small ASCII set. Lengths are therefore in bytes
 * for some fields and in code points for others.
 */
#include "validation.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "scores/NickRule.h"

namespace scores {
namespace {

bool IsHex(char c, bool upperOnly) {
    if (c >= '0' && c <= '9') return true;
    if (c >= 'A' && c <= 'F') return true;
    return !upperOnly && c >= 'a' && c <= 'f';
}

}  // namespace

std::optional<size_t> CountCodePoints(std::string_view text) {
    size_t count = 0;
    uint32_t cp = 0;
    // NextCodePoint moves `i` past what it decoded, so the loop header steps only the count.
    for (size_t i = 0; i < text.size(); ++count) {
        if (!records::NextCodePoint(text, i, cp)) return std::nullopt;
    }
    return count;
}

bool IsValidNick(std::string_view text) {
    // The game's nickname screen and `--nick` judge by the same rule, so a
    // name the game keeps is never one refused here for its form.
    return records::CheckNick(text, records::kServiceNickMaxCodePoints) == records::NickVerdict::Ok;
}

bool IsValidLanguage(std::string_view text) {
    if (text.size() > 16) return false;
    for (char c : text) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

bool IsListLanguage(std::string_view text) {
    if (text.empty()) return true;
    if (text.size() != 2) return false;
    // Clearing bit 0x20 turns an ASCII letter to upper case: 'e' (0x65) becomes 'E' (0x45). Only
    // those two bytes give 'E', so no digit or sign can pass for a letter.
    char a = static_cast<char>(text[0] & ~0x20), b = static_cast<char>(text[1] & ~0x20);
    std::string_view code[] = {"EN", "PL", "ZH", "JA", "DE"};
    for (std::string_view c : code)
        if (c[0] == a && c[1] == b) return true;
    return false;
}

bool IsValidPlayId(std::string_view text) {
    // Empty is refused here because a play with an empty id counts as having none.
    if (text.empty() || text.size() > 64) return false;
    for (char c : text) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

bool IsValidGroup(std::string_view text) {
    size_t count = 0;
    uint32_t cp = 0;
    for (size_t i = 0; i < text.size(); ++count) {
        if (!records::NextCodePoint(text, i, cp) || records::IsControlCodePoint(cp)) return false;
    }
    // Counted in code points, so 64 characters of four bytes each pass at 256 bytes.
    return count <= 64;
}

bool IsValidDeviceField(std::string_view text) {
    if (text.size() > 128 || text.find('\0') != std::string_view::npos) return false;
    // The count itself is unused; having one at all means the text is valid UTF-8. Empty text
    // counts 0 and passes.
    return CountCodePoints(text).has_value();
}

bool IsGuidForm(std::string_view text, bool upperOnly) {
    if (text.size() != 36) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        // Groups of 8, 4, 4, 4 and 12 digits put the dashes at 8, 8+5=13, 18 and 23.
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !IsHex(text[i], upperOnly)) return false;
    }
    return true;
}

bool IsDifficultName(std::string_view text) {
    // The match is exact and minds case: "easy" and empty text are both refused.
    return std::find(std::begin(kDifficultNames), std::end(kDifficultNames), text) !=
           std::end(kDifficultNames);
}

bool IsGameModeName(std::string_view text) {
    return std::find(std::begin(kGameModeNames), std::end(kGameModeNames), text) !=
           std::end(kGameModeNames);
}

}  // namespace scores

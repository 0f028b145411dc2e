#pragma once
// What a nickname may be: the one rule that the nickname screen, `--nick` and
// the scores service all apply, so a name the game stores is never one the
// service refuses for its form. Plain C++, no engine, so the service links it.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace records {

// The most code points the nickname screen and `--nick` take.
inline constexpr size_t kGameNickMaxCodePoints = 20;
// The most the service takes: older clients sent up to this.
inline constexpr size_t kServiceNickMaxCodePoints = 32;

enum class NickVerdict {
    Ok,
    Blank,        // empty, or nothing a reader would see: spaces, zero-width and format characters
    TooLong,      // more code points than allowed
    InvalidUtf8,  // not well-formed UTF-8
    Control,      // a control character (a line break, a tab, NUL...)
    BidiControl,  // an embedding, override or isolate that reorders what follows
};

// Judges `nick` as sent: leading and trailing spaces are kept, not trimmed.
NickVerdict CheckNick(std::string_view nick, size_t maxCodePoints);

// Decodes the code point at text[i] and moves i past it; false on any
// malformed sequence (overlong forms, surrogates, values past U+10FFFF).
// The service's other text fields are read with the same decoder.
bool NextCodePoint(std::string_view text, size_t& i, uint32_t& cp);

// The C0 and C1 control characters.
bool IsControlCodePoint(uint32_t cp);

// Short English words for a log line or a 400's reason ("blank", "too long"...).
const char* NickVerdictName(NickVerdict verdict);

}  // namespace records

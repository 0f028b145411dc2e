/*
 * Decides whether a nickname is acceptable by decoding its UTF-8 one code point at a time and
 * sorting each into classes. CheckNick drives the loop: a malformed or forbidden character ends it
 * at once, while blankness and length are judged after the whole name is read. The decoder and the
 * control test are also open to other callers.
 */
#include "scores/NickRule.h"

#include <cstdint>

namespace records {
namespace {

// These code points also lie in IsInvisible's ranges, so CheckNick must test them here first to
// refuse them.
bool IsBidiControl(uint32_t cp) {
    return (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

// Unicode's White_Space property.
bool IsWhiteSpace(uint32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
           cp == 0x205F || cp == 0x3000;
}

// Code points that draw nothing on their own: Unicode's
// Default_Ignorable_Code_Point set, which holds the format characters (Cf)
// a name could be made of, and the blank Hangul fillers.
bool IsInvisible(uint32_t cp) {
    struct Range {
        uint32_t first, last;
    };
    // Both ends are inclusive. The search is linear, so the order of the ranges does not matter.
    static constexpr Range kRanges[] = {
        {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x0600, 0x0605},   {0x061C, 0x061C},
        {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x115F, 0x1160},   {0x17B4, 0x17B5},
        {0x180B, 0x180F},   {0x200B, 0x200F},   {0x202A, 0x202E},   {0x2060, 0x206F},
        {0x2800, 0x2800},   {0x3164, 0x3164},   {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},
        {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFFB},   {0x110BD, 0x110BD}, {0x1BCA0, 0x1BCA3},
        {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
    };
    for (const Range& r : kRanges) {
        if (cp >= r.first && cp <= r.last) return true;
    }
    return false;
}

}  // namespace

// Decodes the next code point; false on any malformed sequence (overlong
// forms, surrogates, values past U+10FFFF).
bool NextCodePoint(std::string_view text, size_t& i, uint32_t& cp) {
    // The cast keeps bytes from 0x80 up from turning negative where char is signed. The caller
    // must make sure that i is inside the text.
    auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    uint8_t b0 = byte(i);
    size_t len = 0;
    // The smallest value that needs this length. 0xC0 0x80 decodes to 0, below 0x80, and is
    // refused as overlong.
    uint32_t min = 0;
    if (b0 < 0x80) {
        cp = b0;
        ++i;
        return true;
    } else if ((b0 & 0xE0) == 0xC0) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return false;
    }
    if (i + len > text.size()) return false;
    for (size_t k = 1; k < len; ++k) {
        uint8_t b = byte(i + k);
        if ((b & 0xC0) != 0x80) return false;
        // Each further byte adds six bits: 0xE2 0x82 0xAC goes 0x2, 0x82, 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    // Moved only on success, though cp may already have changed on a failure.
    i += len;
    return true;
}

bool IsControlCodePoint(uint32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
}

NickVerdict CheckNick(std::string_view nick, size_t maxCodePoints) {
    size_t count = 0;
    bool seen = false;
    uint32_t cp = 0;
    // NextCodePoint moves i, so count grows by code points, not bytes, invisible ones included.
    for (size_t i = 0; i < nick.size(); ++count) {
        if (!NextCodePoint(nick, i, cp)) return NickVerdict::InvalidUtf8;
        if (IsControlCodePoint(cp)) return NickVerdict::Control;
        if (IsBidiControl(cp)) return NickVerdict::BidiControl;
        if (!IsWhiteSpace(cp) && !IsInvisible(cp)) seen = true;
    }
    // Blank comes before length: 25 spaces with a limit of 20 are Blank, not TooLong.
    if (!seen) return NickVerdict::Blank;
    if (count > maxCodePoints) return NickVerdict::TooLong;
    return NickVerdict::Ok;
}

const char* NickVerdictName(NickVerdict verdict) {
    switch (verdict) {
        case NickVerdict::Ok:
            return "ok";
        case NickVerdict::Blank:
            return "blank";
        case NickVerdict::TooLong:
            return "too long";
        case NickVerdict::InvalidUtf8:
            return "not UTF-8";
        case NickVerdict::Control:
            return "holds a control character";
        case NickVerdict::BidiControl:
            return "holds a text-direction control";
    }
    return "unknown";
}

}  // namespace records

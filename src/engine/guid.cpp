/*
 * Draws sixteen random bytes and prints them as a lower-case GUID, and tests a text for the same
 * layout without looking at its version digit.
 */
#include "engine/guid.h"

#include <random>

namespace engine {

std::string NewGuid() {
    std::random_device rd;
    unsigned char b[16];
    for (int i = 0; i < 16; i += 4) {
        const unsigned v = rd();
        for (int k = 0; k < 4; ++k) b[i + k] = static_cast<unsigned char>(v >> (8 * k));
    }
    // Fixes the version and variant bits: the third group starts with 4, the fourth with 8, 9, a
    // or b.
    b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
    static const char* kHex = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (int i = 0; i < 16; ++i) {
        // Dashes before bytes 4, 6, 8 and 10 land at text positions 8, 13, 18 and 23.
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += kHex[b[i] >> 4];
        out += kHex[b[i] & 0x0f];
    }
    return out;
}

bool IsGuid(std::string_view s, bool lowerOnly) {
    if (s.size() != 36) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') ||
                     (!lowerOnly && c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

}  // namespace engine

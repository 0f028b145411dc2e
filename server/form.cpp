/*
 * Turns the text of a URL-encoded form into named fields, and single pieces of text into numbers,
 * refusing malformed input with an empty optional instead of guessing. ParseForm cuts the body
 * into pairs and passes each half through Decode, which undoes the escapes with HexValue.
 * ParseNumber and ParseInteger work on any text by themselves and share no state with it.
 */
#include "form.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace scores {
namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Returns false on a broken escape, leaving in out whatever was decoded before it, so out counts
// only after true.
bool Decode(std::string_view in, std::string& out) {
    out.clear();
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        char c = in[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%') {
            // Both hex digits must lie inside the text: "%4" has size 2 and fails here, while
            // "%41" passes and gives 4 * 16 + 1 = 65, 'A'.
            if (i + 2 >= in.size()) return false;
            int hi = HexValue(in[i + 1]);
            int lo = HexValue(in[i + 2]);
            if (hi < 0 || lo < 0) return false;
            out.push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return true;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

// On failure writes the cause to reason, which may be null; on success reason is left untouched.
std::optional<Fields> ParseForm(std::string_view body, std::string* reason) {
    auto fail = [&](const char* why) -> std::optional<Fields> {
        if (reason) *reason = why;
        return std::nullopt;
    };
    Fields fields;
    std::string name;
    std::string value;
    size_t pos = 0;
    while (pos <= body.size()) {
        size_t end = body.find('&', pos);
        if (end == std::string_view::npos) end = body.size();
        std::string_view pair = body.substr(pos, end - pos);
        pos = end + 1;
        if (pair.empty()) {
            if (end == body.size()) break;
            continue;
        }
        // Splitting comes before decoding, so an escaped "%26" or "%3D" stays part of the data.
        // Only the first '=' divides, and a pair without one gets an empty value.
        size_t eq = pair.find('=');
        std::string_view rawName = pair.substr(0, eq);
        std::string_view rawValue =
            eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1);
        if (!Decode(rawName, name) || !Decode(rawValue, value)) return fail("bad form encoding");
        if (name.empty()) return fail("bad form encoding");
        // Names are compared after decoding, so "a=1&%61=2" is refused as a repeat.
        if (!fields.emplace(name, value).second) return fail("a field is given twice");
        if (end == body.size()) break;
    }
    return fields;
}

std::optional<double> ParseNumber(std::string_view text) {
    // Long enough for any double's general form with room to spare; longer
    // text is not a number anyone's formatter writes.
    if (text.empty() || text.size() > 64) return std::nullopt;
    std::string s(text);
    size_t dots = 0, commas = 0;
    for (char c : s) {
        dots += c == '.';
        commas += c == ',';
    }
    // A lone comma serves as the decimal point, so "1,5" is 1.5 and "1,234" is 1.234; "1,234.5" is
    // refused.
    if (commas > 1 || (commas == 1 && dots > 0)) return std::nullopt;
    if (commas == 1) {
        for (char& c : s) {
            if (c == ',') c = '.';
        }
    }
    // This scan admits only digits, one point and an exponent, which keeps out signs in front,
    // "inf" and "nan".
    size_t i = 0;
    size_t mantissaDigits = 0;
    while (i < s.size() && IsDigit(s[i])) ++i, ++mantissaDigits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && IsDigit(s[i])) ++i, ++mantissaDigits;
    }
    if (mantissaDigits == 0) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        size_t expDigits = 0;
        while (i < s.size() && IsDigit(s[i])) ++i, ++expDigits;
        if (expDigits == 0) return std::nullopt;
    }
    if (i != s.size()) return std::nullopt;
    double value = 0;
    auto [ptr, ec] =
        std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    if (ec != std::errc() || ptr != s.data() + s.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Values too large are clamped, not refused, but a non-digit after the clamp still fails.
std::optional<int64_t> ParseInteger(std::string_view text) {
    if (text.empty() || text.size() > 64) return std::nullopt;
    bool negative = text[0] == '-';
    std::string_view digits = negative ? text.substr(1) : text;
    if (digits.empty()) return std::nullopt;
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    int64_t value = 0;
    for (char c : digits) {
        if (!IsDigit(c)) return std::nullopt;
        int d = c - '0';
        // Tests before multiplying, as signed overflow is undefined. Once at kMax, further digits
        // keep it there.
        if (value > (kMax - d) / 10) {
            value = kMax;
        } else {
            value = value * 10 + d;
        }
    }
    // Cannot overflow: value is at most kMax, so the lowest result is -kMax.
    return negative ? -value : value;
}

}  // namespace scores

#pragma once
// Floating-point numbers to and from text in the C locale. The standard's
// std::to_chars / std::from_chars for double are used where the library has
// them; Emscripten's libc++ has only the integer forms, and there printf's
// %.*g (which the standard defines to_chars' general form by) and strtod do
// the same job. Header-only, so every build that reads a number gets it.
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>

namespace engine {

// As printf("%.*g", precision, v) in the C locale; empty when it cannot be written.
inline std::string FormatGeneral(double v, int precision) {
    char buf[64];
#if defined(__cpp_lib_to_chars)
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, precision);
    if (ec != std::errc()) return {};
    return std::string(buf, end);
#else
    int n = std::snprintf(buf, sizeof buf, "%.*g", precision, v);
    if (n < 0 || n >= int(sizeof buf)) return {};
    return std::string(buf, size_t(n));
#endif
}

// Reads the whole of `text`, a number in JSON's syntax already checked by the
// caller. False when it does not fit a double (or is not all a number).
inline bool ParseDouble(std::string_view text, double& out) {
#if defined(__cpp_lib_to_chars)
    auto r = std::from_chars(text.data(), text.data() + text.size(), out);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
#else
    // A JSON number of more than a few hundred characters is no play's record.
    char buf[512];
    if (text.empty() || text.size() >= sizeof buf) return false;
    text.copy(buf, text.size());
    buf[text.size()] = '\0';
    char* end = nullptr;
    errno = 0;
    out = std::strtod(buf, &end);
    return errno != ERANGE && end == buf + text.size();
#endif
}

}  // namespace engine

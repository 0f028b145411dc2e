#pragma once
// The request body's form and the numbers in it. Plain C++ with no service
// types, so the fuzz target can build these files alone.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace scores {

using Fields = std::map<std::string, std::string, std::less<>>;

// application/x-www-form-urlencoded: `name=value` pairs joined by '&', '+'
// for a space, %XX for any byte. A broken escape or a field named twice is
// not a form (the second value would silently win or lose): nullopt, with a
// short reason that never quotes the input.
std::optional<Fields> ParseForm(std::string_view body, std::string* reason = nullptr);

// A non-negative number in plain decimal: digits with an optional '.' part
// and an optional exponent ("1250", "75.5", "1E+15"). No sign, no hex, no
// inf or nan. A single ',' with no '.' is read as the decimal separator, for
// clients that format numbers in a decimal-comma culture. Finite or nullopt.
std::optional<double> ParseNumber(std::string_view text);

// An integer in plain decimal with an optional leading '-'. Values beyond the
// 64-bit range saturate rather than fail: every caller caps or rejects them.
std::optional<int64_t> ParseInteger(std::string_view text);

}  // namespace scores

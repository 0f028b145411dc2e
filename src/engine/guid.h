#pragma once
// Random identifiers in the 8-4-4-4-12 form of a GUID: the device's id, a
// play's id, and the test that a text is one (a key the service gave us).
#include <string>
#include <string_view>

namespace engine {

// A random (version 4) GUID in lower case, from the system's random source.
std::string NewGuid();

// 36 characters in the 8-4-4-4-12 grouping, hexadecimal digits of either
// case, or only lower case with `lowerOnly`.
bool IsGuid(std::string_view s, bool lowerOnly);

}  // namespace engine

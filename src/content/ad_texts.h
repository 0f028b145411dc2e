#pragma once
// The words of the house ads, in the player's language.
#include <string>

namespace content {

// The text of key in the stored language (English when the key or the
// language is unknown).
std::string AdText(const std::string& key);

}  // namespace content

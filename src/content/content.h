#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
namespace content {
// The SVG art of the game by art id (the file name without ".svg").
const std::map<std::string, std::string_view>& EmbeddedArt();
// The key the build made of each of those texts, by the text's address:
// its length and the key.
const std::map<const char*, std::pair<size_t, uint64_t>>& EmbeddedArtKeys();
}  // namespace content

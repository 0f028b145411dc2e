#pragma once
#include <map>
#include <string>
#include <string_view>
namespace content {
// The SVG art of the game by art id (the file name without ".svg").
const std::map<std::string, std::string_view>& EmbeddedArt();
}  // namespace content

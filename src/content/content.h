#pragma once
#include <map>
#include <string>
namespace content {
// The SVG art of the game by art id (the file name without ".svg").
const std::map<std::string, std::string>& EmbeddedArt();
}  // namespace content

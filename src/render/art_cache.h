#pragma once
// The folder that keeps rasterised art between runs (`art-cache/` in the
// data folder). An entry is one PNG per art id, named after the id, a hash
// of the art's text and the pixel size:
//     <id>-<16 hex digits>-<w>x<h>.png
// so that changed art or another size is a new name, never a stale picture.
// Entries are written aside and renamed; a new entry of an id removes the
// older ones, so the folder holds one per art id.
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "render/geometry.h"

namespace render {

// The part of the name that changes with the art: the key the build made of
// an embedded art text (engine::SpriteLibrary::BuiltArtKey), else FNV-1a
// over the text.
uint64_t ContentKey(std::string_view text);
std::string CacheName(const std::string& id, uint64_t key, Size size);
std::string CachePath(const std::string& dir, const std::string& id, std::string_view svg,
                      Size size);
// Whether a file name is a cache entry of this art id (of any content or size).
bool IsEntryOf(const std::string& file, const std::string& id);

// The SVG text of an art id; null when there is none.
using ArtLookup = std::function<const std::string_view*(const std::string& id)>;
// The sizes the folder holds entries of, for those of `ids` whose entry is
// of the art as it is now.
std::map<std::string, Size> KeptSizes(const std::string& dir, const std::set<std::string>& ids,
                                      const ArtLookup& art);

// Writes the entry at `path` through `save` (which writes a PNG at the path
// it is given and says whether it could), then removes the id's other
// entries. Empty on success, else a line saying what went wrong.
std::string KeepEntry(const std::string& dir, const std::string& id, const std::string& path,
                      const std::function<bool(const std::string& tmp, std::string& why)>& save);

// The SVG with its root's size set to exactly w x h pixels, stretched to it:
// an SVG loader otherwise keeps the view box's aspect, and a side whose pixel
// count was rounded would end in a half-covered column (a seam between tiles).
std::string FitSvg(std::string_view svg, Size size);
// The same into `out`, whose capacity is kept from call to call.
void FitSvg(std::string_view svg, Size size, std::string& out);

}  // namespace render

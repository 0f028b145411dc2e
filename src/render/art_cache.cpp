#include "render/art_cache.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <utility>

#include "engine/render.h"

namespace render {

uint64_t ContentKey(std::string_view text) {
    // The embedded art's keys were made when the game was built: a warm
    // start reads none of the texts it finds in the cache.
    if (const uint64_t built = engine::Sprites().BuiltArtKey(text)) return built;
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

std::string CacheName(const std::string& id, uint64_t key, Size size) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "-%016llx-%dx%d.png", static_cast<unsigned long long>(key),
                  size.w, size.h);
    return id + buf;
}

std::string CachePath(const std::string& dir, const std::string& id, std::string_view svg,
                      Size size) {
    return dir + "/" + CacheName(id, ContentKey(svg), size);
}

bool IsEntryOf(const std::string& file, const std::string& id) {
    if (file.size() <= id.size() + 1 || file.compare(0, id.size(), id) != 0 ||
        file[id.size()] != '-')
        return false;
    // The rest must hold 16 hex digits, a dash, at least one character of size and ".png", hence
    // more than 21. An id that merely begins another, as "oak" does "oak-tree", fails on the
    // digits.
    std::string rest = file.substr(id.size() + 1);
    return rest.size() > 21 && rest[16] == '-' && rest.ends_with(".png") &&
           std::all_of(rest.begin(), rest.begin() + 16,
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

std::map<std::string, Size> KeptSizes(const std::string& dir, const std::set<std::string>& ids,
                                      const ArtLookup& art) {
    std::map<std::string, Size> kept;
    std::error_code ec;
    if (dir.empty()) return kept;
    for (const auto& f : std::filesystem::directory_iterator(dir, ec)) {
        std::string name = f.path().filename().string();
        size_t dash = name.rfind('-');
        if (dash == std::string::npos || dash < 17) continue;
        std::string id = name.substr(0, dash - 17);
        Size size;
        if (!ids.count(id) || !IsEntryOf(name, id) ||
            std::sscanf(name.c_str() + dash + 1, "%dx%d.png", &size.w, &size.h) != 2)
            continue;
        const std::string_view* svg = art(id);
        if (svg && name == CacheName(id, ContentKey(*svg), size)) kept[id] = size;
    }
    return kept;
}

std::string KeepEntry(const std::string& dir, const std::string& id, const std::string& path,
                      const std::function<bool(const std::string& tmp, std::string& why)>& save) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // A name ending in ".tmp" is no entry to IsEntryOf, so a half-written file is never taken for
    // art.
    const std::string tmp = path + ".tmp";
    std::string why;
    if (!save(tmp, why)) {
        std::filesystem::remove(tmp, ec);
        return "cannot keep rasterised art in " + dir + ": " + why;
    }
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        // The message is built before the removal, which overwrites ec.
        std::string note = "cannot keep rasterised art in " + dir + ": " + ec.message();
        std::filesystem::remove(tmp, ec);
        return note;
    }
    const std::string mine = std::filesystem::path(path).filename().string();
    for (const auto& f : std::filesystem::directory_iterator(dir, ec)) {
        std::string name = f.path().filename().string();
        // Older entries go only once the new one is in place, so a failed save leaves them as they
        // were.
        if (name != mine && IsEntryOf(name, id)) std::filesystem::remove(f.path(), ec);
    }
    return {};
}

std::string FitSvg(std::string_view svg, Size size) {
    std::string out;
    FitSvg(svg, size, out);
    return out;
}

void FitSvg(std::string_view svg, Size size, std::string& out) {
    const size_t open = svg.find("<svg");
    const size_t close = open == std::string::npos ? open : svg.find('>', open);
    if (close == std::string::npos) {
        out.assign(svg);
        return;
    }
    // The root's attributes after "<svg", less those set here: built in
    // place, without a copy of the tag to cut them out of.
    const std::string_view tag(svg.data() + open + 4, close - open - 4);
    std::pair<size_t, size_t> cuts[3];
    size_t n = 0;
    for (const char* attr : {" width=\"", " height=\"", " preserveAspectRatio=\""}) {
        const size_t at = tag.find(attr);
        if (at == std::string::npos) continue;
        const size_t end = tag.find('"', at + std::strlen(attr));
        if (end == std::string::npos) {
            out.assign(svg);
            return;
        }
        cuts[n++] = {at, end + 1};
    }
    // Three at most, put in order by hand: GCC 12 inlines std::sort over so
    // small an array into a false out-of-bounds warning.
    for (size_t i = 1; i < n; ++i)
        for (size_t j = i; j > 0 && cuts[j] < cuts[j - 1]; --j) std::swap(cuts[j], cuts[j - 1]);
    char head[96];
    std::snprintf(head, sizeof head, "<svg width=\"%d\" height=\"%d\" preserveAspectRatio=\"none\"",
                  size.w, size.h);
    out.assign(svg, 0, open);
    out += head;
    size_t from = 0;
    for (size_t i = 0; i < n; ++i) {
        if (cuts[i].first > from) out.append(tag.substr(from, cuts[i].first - from));
        from = std::max(from, cuts[i].second);
    }
    if (from < tag.size()) out.append(tag.substr(from));
    out.append(svg, close, std::string::npos);
}

}  // namespace render

#pragma once
// Which parts of the screen changed since the last frame. Every drawn item is
// told by a hash of what decides its pixels and the pixel box it can touch;
// items not seen last frame, items gone since, and items whose order against
// the others changed mark their boxes as damaged. A renderer whose picture
// of the last frame is kept (a texture it draws into) then draws only those
// boxes again.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace render {

// Room for n elements in a vector kept from frame to frame, grown by doubling
// from a floor few frames pass: a frame with one item more than any before
// does not ask the heap for a block one item larger (assign and resize would
// ask for exactly n), and the usual frame never asks at all.
template <class V>
void Room(V& v, size_t n) {
    constexpr size_t kFloor = 256;
    if (v.capacity() >= std::max(n, kFloor)) return;
    v.reserve(std::max({n, 2 * v.capacity(), kFloor}));
}

// Pixels [x0, x1) x [y0, y1), origin top-left.
struct PixelBox {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    bool Empty() const { return x1 <= x0 || y1 <= y0; }
    long long Area() const { return Empty() ? 0 : (long long)(x1 - x0) * (y1 - y0); }
    bool Touches(const PixelBox& o) const {
        return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1;
    }
    PixelBox Union(const PixelBox& o) const {
        if (Empty()) return o;
        if (o.Empty()) return *this;
        return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
    }
    PixelBox Intersect(const PixelBox& o) const {
        return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
    }
    bool operator==(const PixelBox&) const = default;
};

// Feeds values into a 64-bit hash of an item's look.
class LookHash {
  public:
    LookHash& Add(uint64_t v) {
        h_ = (h_ ^ v) * 0x9E3779B97F4A7C15ull;
        h_ ^= h_ >> 29;
        return *this;
    }
    LookHash& Add(float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        return Add(uint64_t(bits));
    }
    LookHash& Add(const void* p) { return Add(uint64_t(reinterpret_cast<uintptr_t>(p))); }
    LookHash& Add(const char* s, size_t n) {
        for (size_t i = 0; i < n; i += 8) {
            uint64_t v = 0;
            std::memcpy(&v, s + i, std::min<size_t>(8, n - i));
            Add(v);
        }
        return Add(uint64_t(n));
    }
    uint64_t value() const { return h_; }

  private:
    uint64_t h_ = 0xCBF29CE484222325ull;
};

class DamageTracker {
  public:
    // Beyond this share of the screen a full redraw costs no more.
    static constexpr double kFullShare = 0.6;
    static constexpr size_t kMaxBoxes = 12;
    static constexpr int kMargin =
        1;  // pixels round each box: rounding to whole pixels reaches that far

    void Begin() {
        current_.clear();
        Room(current_, previous_.size());
    }
    void Add(uint64_t hash, PixelBox box) {
        Room(current_, current_.size() + 1);
        current_.push_back({hash, box});
    }
    // A box to draw again next frame whatever the items do.
    void Touch(PixelBox box) {
        Room(touched_, touched_.size() + 1);
        touched_.push_back(box);
    }
    // Everything is drawn again next frame.
    void Forget() { forgotten_ = true; }

    // Ends the frame: false when the whole screen must be drawn, else the
    // boxes to draw again are in boxes() (none when nothing changed).
    // `kept` says whether the screen still holds the last frame drawn.
    bool Finish(int width, int height, bool kept);
    const std::vector<PixelBox>& boxes() const { return boxes_; }
    // Whether the last frame would have been drawn in part had the screen
    // held the one before.
    bool partialIfKept() const { return partialIfKept_; }

  private:
    struct Entry {
        uint64_t hash;
        PixelBox box;
    };
    void Damage(PixelBox b);
    void Merge();

    std::vector<Entry> current_, previous_;
    std::vector<std::pair<uint64_t, int>> byHash_;  // the previous frame's entries, sorted
    std::vector<char> matched_;
    std::vector<PixelBox> boxes_, touched_;
    PixelBox screen_;
    int width_ = 0, height_ = 0;
    bool forgotten_ = true;
    bool partialIfKept_ = false;
};

// Opaque bands of later items, which hide what earlier items would draw
// there. A band is whole pixel rows over a span of columns; the spans of
// tiles laid side by side join into one band.
class SolidBands {
  public:
    void Clear() {
        bands_.clear();
        Room(bands_, 0);
    }
    // The rows [y0, y1) are opaque from x0 to x1 (pixels, fractional).
    void Add(float x0, float x1, int y0, int y1);
    // What is left to see of `box` on a screen of `width` x `height`: the box
    // with the rows cut off where a band over its whole width on screen reaches
    // its top or bottom; empty when nothing is left; `box` itself when nothing
    // is cut.
    PixelBox Visible(PixelBox box, int width, int height) const;

  private:
    struct Band {
        float x0, x1;
        int y0, y1;
    };
    std::vector<Band> bands_;
};

}  // namespace render

#pragma once
// Labels that fit their boxes: a text too long for its box is drawn at a
// smaller size, down to one that is still easy to read. The sizes come from
// the backend's fonts through TextMeasure.
#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "engine/render.h"
#include "render/geometry.h"

#if __has_include(<memory_resource>)
#include <memory>
#include <memory_resource>
#endif

namespace render {

enum class TextAlign { Left, Center, Right };

// Caches keyed by text, their nodes and keys drawn from a pool of their own:
// a text that changes every frame (a clock) takes the memory an older entry
// gave back, not a new heap block. The pool grows its chunks inside one block
// taken when it is made, so that a cache still filling up (a score counting
// up to numbers never drawn before) does not ask the heap either; only past
// that block does it fall back on the heap.
struct TextKeyLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return a < b; }
};
#if __has_include(<memory_resource>)
// The block, as a base so that it is made before the pool that draws on it.
struct TextArena {
    explicit TextArena(size_t bytes)
        : block(new std::byte[bytes]),  // left untouched: pages count once used
          arena(block.get(), bytes) {}
    std::unique_ptr<std::byte[]> block;
    std::pmr::monotonic_buffer_resource arena;
};
class TextPool : private TextArena, public std::pmr::unsynchronized_pool_resource {
  public:
    static constexpr size_t kBlockBytes = size_t(256) << 10;
    explicit TextPool(size_t bytes = kBlockBytes)
        : TextArena(bytes), std::pmr::unsynchronized_pool_resource(&arena) {}
};
using PoolString = std::pmr::string;
template <class V>
using TextMap = std::pmr::map<std::pmr::string, V, TextKeyLess>;
#else
// The browser toolchain's library has no memory resources: there the caches
// take their nodes from the heap as any map does.
struct TextPool {
    explicit TextPool(size_t = 0) {}
};
using PoolString = std::string;
template <class V>
struct TextMap : std::map<std::string, V, TextKeyLess> {
    explicit TextMap(TextPool*) {}
};
#endif

// The backend's fonts, as far as fitting needs them.
class TextMeasure {
  public:
    virtual ~TextMeasure() = default;
    virtual bool HasFonts() const = 0;
    // The size the text is drawn at: widest line and all lines' height, lines
    // broken at '\n' and, when wrapWidth > 0, to fit that many pixels.
    virtual Size MeasureText(std::string_view utf8, int pixelSize, bool bold, int wrapWidth) = 0;
};

// Text is rasterised at no more than this many pixels.
constexpr int kMaxTextPixels = 400;
// Below this many pixels text is hard to read on any screen.
constexpr int kMinReadablePixels = 12;
// And a label never shrinks below this share of its designed size.
constexpr float kMinShrink = 0.6f;

// How a label is drawn on a view.
struct LabelFit {
    float wantedPx = 0;        // the designed size on this view, unrounded
    int basePx = 0;            // the designed size, in whole pixels
    int px = 0;                // the size it is drawn at
    float unitsPerPx = 1;      // layout units per pixel of the designed size
    int wrap = 0;              // the wrapping width in pixels (0: one line per paragraph)
    float boxW = 0, boxH = 0;  // the label's box, in pixels
    bool visible = false;      // false for empty text or text under two pixels
    // What is drawn: the label's text, or its cut form held by the fitter;
    // good until the fitter's next Fit or Cut.
    std::string_view text;
};

class TextFitter {
  public:
    explicit TextFitter(TextMeasure& fonts) : fonts_(fonts) {
        key_.reserve(256);
        cutKey_.reserve(256);
    }
    LabelFit Fit(const engine::DrawItem& item, const View& view);
    // The largest size from basePx down to the readable minimum at which the
    // text fits the box (the minimum when none does).
    int FitPixels(const std::string& text, int basePx, bool bold, int wrap, float boxW, float boxH);

    // The longest start of text that fits boxW with "…" after it, or with
    // keepEnd the longest end with "…" before it (the whole text when it fits
    // as it is); good until the next Cut.
    std::string_view Cut(const std::string& text, int px, bool bold, float boxW,
                         bool keepEnd = false);

  private:
    TextMeasure& fonts_;
    TextPool pool_;  // before the maps that use it
    TextMap<int> cache_{&pool_};
    std::string key_;
    std::string cutKey_;
    TextMap<PoolString> cuts_{&pool_};
};

}  // namespace render

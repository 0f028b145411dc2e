#pragma once
// What a picture's alpha says, read in one pass over its pixels: whether it
// is opaque, where it holds paint, and which rows are opaque across.
#include <cstdint>
#include <utility>

#include "engine/render.h"

namespace render {

struct AlphaScan {
    bool opaque = true;  // every pixel
    // The part holding any paint, normalised (origin top-left), one texel
    // wider all round for the filter's reach; empty when wholly see-through.
    engine::Rect painted{0, 0, 1, 1};
    // The longest run of rows opaque across the whole width, as the
    // normalised rows (origin top) where the filter reads only those texels;
    // an empty range when there is none. What is drawn under them is never seen.
    std::pair<float, float> solid{0, 1};
};

// `pixels` holds `h` rows of `w` 32-bit pixels, `pitch` bytes apart; the
// alpha is the bits of `alphaMask` (0: no alpha, all opaque).
AlphaScan ScanAlpha(const void* pixels, int w, int h, int pitch, uint32_t alphaMask);

}  // namespace render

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

// The same scan fed a band of rows at a time, top to bottom, for a picture
// that is never whole in memory.
class AlphaScanner {
  public:
    // A picture of `h` rows of `w` 32-bit pixels whose alpha is the bits of
    // `alphaMask` (0: no alpha, all opaque).
    AlphaScanner(int w, int h, uint32_t alphaMask);
    // The next `rows` rows, `pitch` bytes apart.
    void Rows(const void* pixels, int rows, int pitch);
    // Once every row was given.
    AlphaScan Result() const;

  private:
    int w_, h_;
    uint32_t amask_;
    int y_ = 0, run_ = 0;
    int x0_, y0_, x1_ = -1, y1_ = -1, best0_ = 0, best1_ = 0;
    bool opaque_ = true;
};

// `pixels` holds `h` rows of `w` 32-bit pixels, `pitch` bytes apart; the
// alpha is the bits of `alphaMask` (0: no alpha, all opaque).
AlphaScan ScanAlpha(const void* pixels, int w, int h, int pitch, uint32_t alphaMask);

}  // namespace render

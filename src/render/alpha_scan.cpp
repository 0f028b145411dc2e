#include "render/alpha_scan.h"

#include <algorithm>
#include <cstring>

namespace render {

AlphaScanner::AlphaScanner(int w, int h, uint32_t alphaMask)
    : w_(w), h_(h), amask_(alphaMask), x0_(w), y0_(h) {}

void AlphaScanner::Rows(const void* pixels, int rows, int pitch) {
    if (!amask_ || w_ <= 0) return;
    for (int r = 0; r < rows && y_ < h_; ++r, ++y_) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(
            static_cast<const unsigned char*>(pixels) + size_t(r) * size_t(pitch));
        bool solid = true;
        int first = -1, last = -1;
        for (int x = 0; x < w_; ++x) {
            const uint32_t alpha = row[x] & amask_;
            solid = solid && alpha == amask_;
            if (alpha) {
                if (first < 0) first = x;
                last = x;
            }
        }
        if (first >= 0) {
            x0_ = std::min(x0_, first);
            x1_ = std::max(x1_, last);
            y0_ = std::min(y0_, y_);
            y1_ = y_;
        }
        opaque_ = opaque_ && solid;
        run_ = solid ? run_ + 1 : 0;
        if (run_ > best1_ - best0_) {
            best0_ = y_ + 1 - run_;
            best1_ = y_ + 1;
        }
    }
}

AlphaScan AlphaScanner::Result() const {
    AlphaScan a;
    if (h_ <= 0) a.solid = {0, 0};
    if (!amask_ || w_ <= 0 || h_ <= 0 || opaque_) return a;
    a.opaque = false;
    int x0 = x0_, y0 = y0_, x1 = x1_, y1 = y1_;
    if (x1 < 0) {
        a.painted = {0, 0, 0, 0};
    } else {
        x0 = std::max(0, x0 - 1);
        y0 = std::max(0, y0 - 1);
        x1 = std::min(w_, x1 + 2);
        y1 = std::min(h_, y1 + 2);
        const float fw = float(w_), fh = float(h_);
        a.painted = {float(x0) / fw, float(y0) / fh, float(x1 - x0) / fw, float(y1 - y0) / fh};
    }
    // Linear filtering reaches half a texel out; another texel of margin
    // keeps rounding on the safe side. The picture's own edges are clamped.
    const float fh = float(h_);
    float v0 = best0_ == 0 ? 0.f : float(best0_) + 1.5f,
          v1 = best1_ == h_ ? fh : float(best1_) - 1.5f;
    a.solid = best1_ <= best0_ || v1 <= v0 ? std::pair{0.f, 0.f} : std::pair{v0 / fh, v1 / fh};
    return a;
}

AlphaScan ScanAlpha(const void* pixels, int w, int h, int pitch, uint32_t amask) {
    AlphaScanner s(w, h, amask);
    s.Rows(pixels, h, pitch);
    return s.Result();
}

}  // namespace render

/*
 * Scans a 32-bit picture row by row, gathering the box around its non-zero alpha and its longest
 * run of fully opaque rows. It then widens the box and narrows the run to allow for texture
 * filtering, and gives both as fractions of the picture's size.
 */
#include "render/alpha_scan.h"

#include <algorithm>
#include <cstring>

namespace render {

AlphaScan ScanAlpha(const void* pixels, int w, int h, int pitch, uint32_t amask) {
    AlphaScan a;
    if (h <= 0) a.solid = {0, 0};
    if (!amask || w <= 0 || h <= 0) return a;
    int x0 = w, y0 = h, x1 = -1, y1 = -1, best0 = 0, best1 = 0;
    for (int y = 0, run = 0; y < h; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(
            static_cast<const unsigned char*>(pixels) + size_t(y) * size_t(pitch));
        bool solid = true;
        int first = -1, last = -1;
        for (int x = 0; x < w; ++x) {
            const uint32_t alpha = row[x] & amask;
            solid = solid && alpha == amask;
            if (alpha) {
                if (first < 0) first = x;
                last = x;
            }
        }
        if (first >= 0) {
            x0 = std::min(x0, first);
            x1 = std::max(x1, last);
            y0 = std::min(y0, y);
            y1 = y;
        }
        a.opaque = a.opaque && solid;
        run = solid ? run + 1 : 0;
        // Only a longer run replaces the best, so of two equal runs the upper stays.
        if (run > best1 - best0) {
            best0 = y + 1 - run;
            best1 = y + 1;
        }
    }
    if (a.opaque) return a;
    if (x1 < 0) {
        a.painted = {0, 0, 0, 0};
    } else {
        x0 = std::max(0, x0 - 1);
        y0 = std::max(0, y0 - 1);
        // x1 is the last painted column, so + 2 gives an exclusive end with one texel of margin:
        // columns 2 to 4 of 8 become 1 up to 6.
        x1 = std::min(w, x1 + 2);
        y1 = std::min(h, y1 + 2);
        const float fw = float(w), fh = float(h);
        a.painted = {float(x0) / fw, float(y0) / fh, float(x1 - x0) / fw, float(y1 - y0) / fh};
    }
    // Linear filtering reaches half a texel out; another texel of margin
    // keeps rounding on the safe side. The picture's own edges are clamped.
    const float fh = float(h);
    // With rows 3 to 6 of 10 solid, best0 is 3 and best1 is 7, giving 4.5 to 5.5, or 0.45 to 0.55.
    float v0 = best0 == 0 ? 0.f : float(best0) + 1.5f, v1 = best1 == h ? fh : float(best1) - 1.5f;
    a.solid = best1 <= best0 || v1 <= v0 ? std::pair{0.f, 0.f} : std::pair{v0 / fh, v1 / fh};
    return a;
}

}  // namespace render

// What a picture's alpha tells the core, read from small pictures drawn in
// memory: one letter a pixel, '#' opaque, '+' half see-through, '.' clear.
#include "render/alpha_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kAlpha = 0xff000000u;

render::AlphaScan Scan(const std::vector<std::string>& rows) {
    std::vector<uint32_t> px;
    for (const std::string& r : rows)
        for (char c : r) px.push_back(c == '#' ? 0xff336699u : c == '+' ? 0x80336699u : 0);
    const int w = rows.empty() ? 0 : int(rows[0].size()), h = int(rows.size());
    return render::ScanAlpha(px.data(), w, h, w * 4, kAlpha);
}

}  // namespace

TEST(AlphaScan, OpaquePaintedAndSolidRowsComeFromOnePass) {
    const render::AlphaScan opaque = Scan({"####", "####"});
    EXPECT_TRUE(opaque.opaque);
    EXPECT_EQ(opaque.painted, (engine::Rect{0, 0, 1, 1}));

    // Paint at columns 3..4 of 8 and rows 2..3 of 8: one texel more each way.
    const render::AlphaScan patch = Scan({"........", "........", "...++...", "...#+...",
                                          "........", "........", "........", "........"});
    EXPECT_FALSE(patch.opaque);
    EXPECT_EQ(patch.painted, (engine::Rect{2 / 8.f, 1 / 8.f, 4 / 8.f, 4 / 8.f}));
    EXPECT_GE(patch.solid.first, patch.solid.second) << "no row is opaque across";

    const render::AlphaScan none = Scan({"....", "...."});
    EXPECT_EQ(none.painted.w * none.painted.h, 0.f) << "nothing painted";

    // A ground: see-through grass over ten solid rows. Only rows the filter
    // reads from solid texels alone count, a texel and a half in from the top
    // of the run; the picture's bottom edge is its own.
    std::vector<std::string> ground(4, "+.+.+.+.");
    for (int i = 0; i < 10; ++i) ground.push_back("########");
    const render::AlphaScan g = Scan(ground);
    EXPECT_FLOAT_EQ(g.solid.first, 5.5f / 14);
    EXPECT_FLOAT_EQ(g.solid.second, 1.f);
}

TEST(AlphaScan, APictureWithoutAlphaOrPixelsIsOpaque) {
    const uint32_t px[4] = {0, 0, 0, 0};
    EXPECT_TRUE(render::ScanAlpha(px, 2, 2, 8, 0).opaque) << "no alpha bits: every pixel opaque";
    const render::AlphaScan empty = render::ScanAlpha(px, 0, 0, 0, kAlpha);
    EXPECT_TRUE(empty.opaque);
    EXPECT_GE(empty.solid.first, empty.solid.second) << "and no rows to hide anything";
}

// A picture read a band of rows at a time is scanned as if it were whole,
// whatever the bands' height: runs of solid rows and painted parts that
// cross from one band into the next are seen as one.
TEST(AlphaScan, BandsOfAnyHeightGiveTheWholeScan) {
    const std::vector<std::vector<std::string>> pictures = {
        {"....", ".##.", "####", "####", "####", "+..+", "####"},
        {"########", "########", "########"},
        {"......", "......", "...+..", "......", "......"},
        {"..", ".."},
    };
    for (size_t p = 0; p < pictures.size(); ++p) {
        const std::vector<std::string>& rows = pictures[p];
        std::vector<uint32_t> px;
        for (const std::string& r : rows)
            for (char c : r) px.push_back(c == '#' ? 0xff336699u : c == '+' ? 0x80336699u : 0);
        const int w = int(rows[0].size()), h = int(rows.size());
        const render::AlphaScan whole = Scan(rows);
        for (int band = 1; band <= h + 1; ++band) {
            SCOPED_TRACE("picture " + std::to_string(p) + ", bands of " + std::to_string(band));
            render::AlphaScanner s(w, h, kAlpha);
            for (int y = 0; y < h; y += band)
                s.Rows(&px[size_t(y) * size_t(w)], std::min(band, h - y), w * 4);
            const render::AlphaScan a = s.Result();
            EXPECT_EQ(a.opaque, whole.opaque);
            EXPECT_EQ(a.painted, whole.painted);
            EXPECT_EQ(a.solid, whole.solid);
        }
    }
}

// PNG files read a band of rows at a time: every kind of PNG comes out as
// RGBA, and a damaged one is told, never read past.
#include "platform/sdl/sdl_png.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

// The pixel at (x, y) of the small test picture, as RGBA: a colour per
// column and row, and alpha falling across.
std::array<uint8_t, 4> PngPixel(int x, int y) {
    return {uint8_t(40 * x), uint8_t(30 * y), uint8_t(200 - 10 * x), uint8_t(255 - 20 * x)};
}

struct PngKind {
    const char* name;
    int colorType, bitDepth;
    bool interlaced = false;
};

// Writes the test picture of `w` x `h` in the given kind; the grey kinds
// keep the red, the palette one indexes colours by column.
void WritePng(const std::string& path, const PngKind& k, int w, int h) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        FAIL() << "cannot write " << path;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), k.bitDepth, k.colorType,
                 k.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    std::vector<png_byte> alphas;
    if (k.colorType == PNG_COLOR_TYPE_PALETTE) {
        for (int x = 0; x < w; ++x) {
            const auto p = PngPixel(x, 0);
            palette.push_back({p[0], p[1], p[2]});
            alphas.push_back(p[3]);
        }
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
        png_set_tRNS(png, info, alphas.data(), int(alphas.size()), nullptr);
    }
    png_write_info(png, info);
    const int channels = k.colorType == PNG_COLOR_TYPE_RGBA         ? 4
                         : k.colorType == PNG_COLOR_TYPE_RGB        ? 3
                         : k.colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                    : 1;
    const int bytes = k.bitDepth / 8;
    std::vector<std::vector<png_byte>> rows(size_t(h),
                                            std::vector<png_byte>(size_t(w * channels * bytes)));
    std::vector<png_bytep> pointers;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const auto p = PngPixel(x, k.colorType == PNG_COLOR_TYPE_PALETTE ? 0 : y);
            std::vector<uint8_t> c;
            if (k.colorType == PNG_COLOR_TYPE_PALETTE)
                c = {uint8_t(x)};
            else if (k.colorType == PNG_COLOR_TYPE_GRAY)
                c = {p[0]};
            else if (k.colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
                c = {p[0], p[3]};
            else if (k.colorType == PNG_COLOR_TYPE_RGB)
                c = {p[0], p[1], p[2]};
            else
                c = {p[0], p[1], p[2], p[3]};
            for (size_t i = 0; i < c.size(); ++i)
                for (int b = 0; b < bytes; ++b)  // 16 bits: the same byte twice
                    rows[size_t(y)][(size_t(x) * c.size() + i) * size_t(bytes) + size_t(b)] = c[i];
        }
        pointers.push_back(rows[size_t(y)].data());
    }
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

// What the reader should give for a pixel of the picture written as `k`.
std::array<uint8_t, 4> Expected(const PngKind& k, int x, int y) {
    auto p = PngPixel(x, k.colorType == PNG_COLOR_TYPE_PALETTE ? 0 : y);
    if (k.colorType == PNG_COLOR_TYPE_GRAY || k.colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        p[1] = p[2] = p[0];
    if (!(k.colorType & PNG_COLOR_MASK_ALPHA) && k.colorType != PNG_COLOR_TYPE_PALETTE) p[3] = 255;
    return p;
}

}  // namespace

TEST(PngRows, EveryKindOfPngIsReadAsRgbaInBandsOfAnyHeight) {
    testing_support::TempDir dir;
    const int w = 5, h = 7;
    const PngKind kinds[] = {
        {"rgba", PNG_COLOR_TYPE_RGBA, 8},       {"rgb", PNG_COLOR_TYPE_RGB, 8},
        {"grey", PNG_COLOR_TYPE_GRAY, 8},       {"grey and alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8},
        {"palette", PNG_COLOR_TYPE_PALETTE, 8}, {"16 bits", PNG_COLOR_TYPE_RGBA, 16},
    };
    for (const PngKind& k : kinds)
        for (int band : {1, 3, h}) {
            SCOPED_TRACE(std::string(k.name) + ", bands of " + std::to_string(band));
            const std::string path = dir.File("p.png");
            WritePng(path, k, w, h);
            sdl::PngRows png(path);
            ASSERT_TRUE(png.ok()) << png.error();
            EXPECT_EQ(png.width(), w);
            EXPECT_EQ(png.height(), h);
            std::vector<uint8_t> px(size_t(w * h * 4));
            for (int y = 0; y < h; y += band)
                ASSERT_TRUE(png.Read(&px[size_t(y * w * 4)], std::min(band, h - y))) << png.error();
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const auto want = Expected(k, x, y);
                    for (int c = 0; c < 4; ++c)
                        ASSERT_EQ(px[size_t((y * w + x) * 4 + c)], want[size_t(c)])
                            << "pixel " << x << "," << y << " channel " << c;
                }
            EXPECT_FALSE(png.Read(px.data(), 1)) << "no row past the last";
        }
}

// A file that is missing, not a PNG, cut short or interlaced (its rows come
// whole only at the end) is refused with a reason; a cut one only once its
// rows run out, and then for good.
TEST(PngRows, ADamagedMissingOrInterlacedFileIsRefusedWithAReason) {
    testing_support::TempDir dir;
    const int w = 64, h = 64;
    const std::string good = dir.File("good.png");
    WritePng(good, {"rgba", PNG_COLOR_TYPE_RGBA, 8}, w, h);
    std::string bytes;
    {
        std::ifstream in(good, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    auto write = [&](const std::string& name, const std::string& content) {
        std::ofstream(dir.File(name), std::ios::binary) << content;
        return dir.File(name);
    };
    for (const auto& [name, path] :
         {std::pair{"missing", dir.File("none.png")},
          {"not a PNG", write("text.png", "just some text, long enough to look at")},
          {"empty", write("empty.png", "")},
          {"header cut", write("head.png", bytes.substr(0, 20))}}) {
        SCOPED_TRACE(name);
        sdl::PngRows png(path);
        EXPECT_FALSE(png.ok());
        EXPECT_STRNE(png.error(), "");
        std::vector<uint8_t> row(size_t(w * 4));
        EXPECT_FALSE(png.Read(row.data(), 1));
    }
    {
        const std::string interlaced = dir.File("adam7.png");
        WritePng(interlaced, {"interlaced", PNG_COLOR_TYPE_RGBA, 8, true}, w, h);
        sdl::PngRows png(interlaced);
        EXPECT_FALSE(png.ok());
        EXPECT_STRNE(png.error(), "");
    }
    sdl::PngRows cut(write("cut.png", bytes.substr(0, bytes.size() / 2)));
    ASSERT_TRUE(cut.ok()) << "the header is whole";
    std::vector<uint8_t> px(size_t(w * h * 4));
    int read = 0;
    while (read < h && cut.Read(&px[size_t(read * w * 4)], 1)) ++read;
    EXPECT_LT(read, h) << "the rows run out";
    EXPECT_STRNE(cut.error(), "");
    EXPECT_FALSE(cut.Read(px.data(), 1)) << "and nothing is read after";
}

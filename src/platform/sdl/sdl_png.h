#pragma once
// A PNG read a band of rows at a time, as RGBA32 whatever its own format: a
// large picture goes to its texture without ever being whole in memory.
#include <png.h>

#include <cstdio>
#include <string>

namespace sdl {

class PngRows {
  public:
    // Opens the file and reads its header; ok() says whether rows can follow.
    explicit PngRows(const std::string& path);
    ~PngRows();
    PngRows(const PngRows&) = delete;
    PngRows& operator=(const PngRows&) = delete;

    bool ok() const { return ok_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // The next `rows` rows into `out`, width() * 4 bytes apart; false, for
    // good, once the file turns out damaged or cut short.
    bool Read(unsigned char* out, int rows);
    // Why the file could not be read, for the log.
    const char* error() const { return error_; }

  private:
    static void OnError(png_structp png, png_const_charp message);
    static void OnWarning(png_structp, png_const_charp) {}
    bool Header();

    std::FILE* file_ = nullptr;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    int width_ = 0, height_ = 0, row_ = 0;
    bool ok_ = false;
    char error_[160] = "";
};

}  // namespace sdl

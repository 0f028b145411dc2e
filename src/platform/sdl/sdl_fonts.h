#pragma once
// Text through SDL2_ttf with a chain of fallback fonts. SDL2_ttf 2.20 draws
// each string with one font only, so text is cut into runs, each run going to
// the first font of the chain that has its glyphs.
#include <SDL.h>
#include <SDL_ttf.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "render/text_fit.h"

namespace sdl {

using TextAlign = render::TextAlign;

class FontChain : public render::TextMeasure {
  public:
    // Finds the fonts through fontconfig and opens them; needs no window.
    FontChain();
    ~FontChain() override;
    FontChain(const FontChain&) = delete;
    FontChain& operator=(const FontChain&) = delete;

    bool empty() const { return faces_.empty(); }
    // True when some font of the chain (or one fontconfig offers for it) has a
    // glyph for the code point. Line breaks and other controls count as covered.
    bool Covers(char32_t cp);
    std::vector<std::string> Files() const;

    // White text on transparent, lines broken at '\n' and, when wrapWidth > 0,
    // between words (or CJK characters) to fit that many pixels. Null for
    // empty text. The caller frees the surface.
    SDL_Surface* Render(std::string_view utf8, int pixelSize, bool bold, int wrapWidth,
                        TextAlign align);
    // The size Render would give, without drawing: widest line and all lines' height.
    SDL_Point Measure(std::string_view utf8, int pixelSize, bool bold, int wrapWidth);

    bool HasFonts() const override { return !empty(); }
    render::Size MeasureText(std::string_view utf8, int pixelSize, bool bold,
                             int wrapWidth) override {
        const SDL_Point s = Measure(utf8, pixelSize, bold, wrapWidth);
        return {s.x, s.y};
    }

    // One line of plain ASCII takes a short way with no heap calls; off, it
    // goes the general way, which it must match.
    bool plainRuns = true;

  private:
    struct Face {
        std::string file;
        int index = 0;
        TTF_Font* font = nullptr;
        bool boldFace = false;  // a real bold design, not a synthetic one
        bool regularFace = false;
        int size = 0;
        int style = TTF_STYLE_NORMAL;
        int hinting = TTF_HINTING_NORMAL;
    };
    struct Run {
        size_t face;
        std::string utf8;
    };

    void AddFace(const std::string& file, int index, bool boldFace, bool regularFace);
    bool AddFallbackFor(char32_t cp);
    TTF_Font* Prepare(size_t face, int pixelSize, bool bold);
    size_t FaceFor(char32_t cp, bool bold, size_t current);
    // Whether the text is one line of printable ASCII drawn by one face (a
    // clock, a score): then it is measured and drawn with no heap calls, from
    // plain_, and `face` is that face.
    bool PlainRun(std::string_view utf8, bool bold, size_t& face);
    std::vector<Run> Runs(const std::u32string& text, bool bold);
    int Width(const std::u32string& text, int pixelSize, bool bold);
    std::vector<std::u32string> Lines(const std::u32string& text, int pixelSize, bool bold,
                                      int wrapWidth);

    std::vector<Face> faces_;
    std::set<char32_t> missing_;  // asked fontconfig in vain
    std::string plain_;           // the last PlainRun's text, kept for its capacity
    int fallbacksAdded_ = 0;
    bool ttfReady_ = false;
};

// Starts choosing the chain's faces (fontconfig's configuration and font
// caches are loaded for it, then let go) on a thread of its own, so that the
// FontChain made with the renderer finds them chosen. Calling it again does
// nothing.
void LoadFontConfigAhead();

std::u32string DecodeUtf8(std::string_view s);
std::string EncodeUtf8(const std::u32string& s);

}  // namespace sdl

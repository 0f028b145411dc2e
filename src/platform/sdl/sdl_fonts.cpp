#include "platform/sdl/sdl_fonts.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "engine/log.h"
#include "engine/ui.h"
#include "platform/sdl/sdl_handles.h"

namespace sdl {

// ---- UTF-8 ----------------------------------------------------------------------

std::u32string DecodeUtf8(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length: 0xC3 >> 5 is 6, so two bytes. A continuation byte such
        // as 0xA9 fits no pattern and gives 0.
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // A sequence cut off by the end of the text is treated like a stray byte, which also keeps
        // the loop below within the string.
        if (len == 0 || i + size_t(len) > s.size()) {
            out.push_back(0xFFFD);  // a stray byte; keep going rather than drop the rest
            ++i;
            continue;
        }
        char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        // For C3 A9 the lead leaves 3; shifted by six that is 0xC0, and with 0x29 from the second
        // byte it makes U+00E9.
        for (int k = 1; k < len; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + size_t(k)]) & 0x3F);
        out.push_back(cp);
        i += size_t(len);
    }
    return out;
}

std::string EncodeUtf8(const std::u32string& s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t cp : s) out += engine::EncodeUtf8(cp);
    return out;
}

namespace {

struct FontFile {
    std::string file;
    int index = 0;
};

// fontconfig always answers with something; a match only counts when it is
// the family asked for, so that the chain's order means what it says.
std::optional<FontFile> Match(const char* pattern, const char* family) {
    if (!FcInit()) return std::nullopt;  // after FcFini, fontconfig is loaded again
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(pattern));
    if (!pat) return std::nullopt;
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result;
    FcPattern* m = FcFontMatch(nullptr, pat, &result);
    FcPatternDestroy(pat);
    if (!m) return std::nullopt;
    std::optional<FontFile> out;
    FcChar8* file = nullptr;
    FcChar8* fam = nullptr;
    int index = 0;
    if (FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch) {
        bool ok = !family;
        for (int i = 0; !ok && FcPatternGetString(m, FC_FAMILY, i, &fam) == FcResultMatch; ++i)
            ok = std::string_view(reinterpret_cast<char*>(fam)) == family;
        FcPatternGetInteger(m, FC_INDEX, 0, &index);
        if (ok) out = FontFile{reinterpret_cast<char*>(file), index};
    }
    FcPatternDestroy(m);
    return out;
}

// The order of the tries is the order of preference; the first family that is really installed
// wins.
std::optional<FontFile> MatchAny(std::initializer_list<std::pair<const char*, const char*>> tries) {
    for (auto& [pattern, family] : tries)
        if (auto f = Match(pattern, family)) return f;
    return std::nullopt;
}

// A font that has a glyph for cp, whatever its family.
std::optional<FontFile> MatchChar(char32_t cp) {
    if (!FcInit()) return std::nullopt;  // after FcFini, fontconfig is loaded again
    FcPattern* pat = FcPatternCreate();
    FcCharSet* cs = FcCharSetCreate();
    FcCharSetAddChar(cs, FcChar32(cp));
    FcPatternAddCharSet(pat, FC_CHARSET, cs);
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result;
    FcPattern* m = FcFontMatch(nullptr, pat, &result);
    FcPatternDestroy(pat);
    FcCharSetDestroy(cs);
    if (!m) return std::nullopt;
    std::optional<FontFile> out;
    FcCharSet* have = nullptr;
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetCharSet(m, FC_CHARSET, 0, &have) == FcResultMatch &&
        FcCharSetHasChar(have, FcChar32(cp)) &&
        FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch) {
        FcPatternGetInteger(m, FC_INDEX, 0, &index);
        out = FontFile{reinterpret_cast<char*>(file), index};
    }
    FcPatternDestroy(m);
    return out;
}

bool IsControl(char32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp < 0xA0);
}
bool IsSpace(char32_t cp) {
    return cp == ' ' || cp == 0x3000 || cp == '\t';
}
// Ideographs and kana may break anywhere, as CJK text has no spaces.
bool BreaksAnywhere(char32_t cp) {
    return cp >= 0x2E80 && cp < 0xA000;
}

constexpr int kMaxFallbacks = 8;
// Pixel sizes drawn without hinting.
constexpr int kUnhintedFrom = 28;

// The faces the chain starts with, in its order.
struct FaceChoice {
    FontFile font;
    bool boldFace = false;
    bool regularFace = false;
};

// Nothing when fontconfig cannot be loaded. Once the faces are chosen its
// configuration and caches (over a MiB) are let go: nothing else in the
// process uses fontconfig, and a glyph none of the faces has loads it again.
std::optional<std::vector<FaceChoice>> ChooseFaces() {
    if (!FcInit()) return std::nullopt;
    std::vector<FaceChoice> out;
    // A heavy, round Latin face for the game's captions, then a face that covers
    // Chinese and Japanese (and has the Polish and German letters too).
    if (auto f = MatchAny(
            {{"Noto Sans:style=Bold", "Noto Sans"}, {"DejaVu Sans:style=Bold", "DejaVu Sans"}}))
        out.push_back({*f, true, false});
    if (auto f = MatchAny(
            {{"Noto Sans:style=Regular", "Noto Sans"}, {"DejaVu Sans:style=Book", "DejaVu Sans"}}))
        out.push_back({*f, false, true});
    if (auto f = MatchAny({{"WenQuanYi Micro Hei", "WenQuanYi Micro Hei"},
                           {"Noto Sans CJK SC", "Noto Sans CJK SC"},
                           {"Droid Sans Fallback", "Droid Sans Fallback"}}))
        out.push_back({*f, false, false});
    if (auto f = Match("DejaVu Sans", "DejaVu Sans")) out.push_back({*f, false, false});
    FcFini();
    return out;
}

// The choice of faces (fontconfig's load, its matches and its letting go),
// made on a thread of its own while the renderer is made.
struct FontConfigLoad {
    std::mutex mutex;
    std::thread thread;
    bool started = false;
    std::optional<std::vector<FaceChoice>> chosen;  // by the thread; read once it is joined

    // The faces chosen ahead, once: a later chain chooses its own.
    std::optional<std::vector<FaceChoice>> Take() {
        std::lock_guard<std::mutex> lock(mutex);
        if (thread.joinable()) thread.join();
        return std::exchange(chosen, std::nullopt);
    }
    ~FontConfigLoad() {
        if (thread.joinable()) thread.join();
    }
};

FontConfigLoad& AheadLoad() {
    static FontConfigLoad load;
    return load;
}

}  // namespace

void LoadFontConfigAhead() {
    FontConfigLoad& load = AheadLoad();
    std::lock_guard<std::mutex> lock(load.mutex);
    if (std::exchange(load.started, true)) return;
    load.thread = std::thread([&load] { load.chosen = ChooseFaces(); });
}

// ---- the chain --------------------------------------------------------------------

FontChain::FontChain() {
    if (TTF_Init() != 0) {  // counted: every chain may init and quit on its own
        engine::Log::Error(std::string("TTF_Init failed: ") + TTF_GetError());
        return;
    }
    ttfReady_ = true;
    // A load started ahead has chosen the faces.
    std::optional<std::vector<FaceChoice>> chosen = AheadLoad().Take();
    if (!chosen) chosen = ChooseFaces();
    if (!chosen) {
        engine::Log::Error("fontconfig could not be initialised");
        chosen.emplace();
    }
    for (const FaceChoice& c : *chosen)
        AddFace(c.font.file, c.font.index, c.boldFace, c.regularFace);
    if (faces_.empty())
        if (auto f = Match("sans-serif", nullptr)) AddFace(f->file, f->index, false, false);
    if (faces_.empty()) engine::Log::Error("no font found: text will not be drawn");
}

FontChain::~FontChain() {
    for (auto& f : faces_)
        if (f.font) TTF_CloseFont(f.font);
    // The fonts are closed before TTF_Quit, which shuts down the library they belong to.
    faces_.clear();
    if (ttfReady_) TTF_Quit();
}

void FontChain::AddFace(const std::string& file, int index, bool boldFace, bool regularFace) {
    // The same file and index are not opened twice, so two entries of the chain that resolve to
    // one font share a face, which keeps the flags it was first given.
    for (auto& f : faces_)
        if (f.file == file && f.index == index) return;
    TTF_Font* font = TTF_OpenFontIndex(file.c_str(), 32, index);
    if (!font) {
        engine::Log::Error("cannot open font " + file + ": " + TTF_GetError());
        return;
    }
    Face f;
    f.file = file;
    f.index = index;
    f.font = font;
    f.boldFace = boldFace;
    f.regularFace = regularFace;
    // The size it was opened at above, so that Prepare knows whether it has to change it.
    f.size = 32;
    faces_.push_back(std::move(f));
}

// True only when the face just added is the last in the chain and has the glyph; FaceFor counts on
// both. A character no font could be found for goes into missing_, which spares a fontconfig
// search each time it turns up again.
bool FontChain::AddFallbackFor(char32_t cp) {
    if (missing_.count(cp) || fallbacksAdded_ >= kMaxFallbacks) return false;
    auto f = MatchChar(cp);
    if (!f) {
        missing_.insert(cp);
        return false;
    }
    // AddFace reports nothing, so an unchanged count is how a font that was not added shows.
    size_t before = faces_.size();
    AddFace(f->file, f->index, false, false);
    if (faces_.size() == before) {
        missing_.insert(cp);  // already in the chain, yet it lacks the glyph
        return false;
    }
    ++fallbacksAdded_;
    return TTF_GlyphIsProvided32(faces_.back().font, cp) != 0;
}

bool FontChain::Covers(char32_t cp) {
    // Control characters need no glyph, so they must not set off a search for a font.
    if (IsControl(cp)) return true;
    for (auto& f : faces_)
        if (TTF_GlyphIsProvided32(f.font, cp)) return true;
    // Asking can therefore lengthen the chain: the font found stays open for later text.
    return AddFallbackFor(cp);
}

std::vector<std::string> FontChain::Files() const {
    std::vector<std::string> out;
    for (auto& f : faces_) out.push_back(f.file);
    return out;
}

TTF_Font* FontChain::Prepare(size_t i, int pixelSize, bool bold) {
    Face& f = faces_[i];
    // A face without a bold design is made bold by the renderer.
    int style = bold && !f.boldFace ? TTF_STYLE_BOLD : TTF_STYLE_NORMAL;
    if (f.style != style) {
        TTF_SetFontStyle(f.font, style);
        f.style = style;
    }
    // Hinting snaps outlines to the pixel grid, which keeps small text crisp;
    // at large sizes it changes nothing the eye sees, yet running a size's
    // hinting programs made up most of the cost of a title's first text.
    const int hinting = pixelSize >= kUnhintedFrom ? TTF_HINTING_NONE : TTF_HINTING_NORMAL;
    if (f.hinting != hinting) {
        TTF_SetFontHinting(f.font, hinting);
        f.hinting = hinting;
    }
    if (f.size != pixelSize) {
        TTF_SetFontSize(f.font, pixelSize);
        f.size = pixelSize;
    }
    return f.font;
}

// Gives the index of the first face in the chain that may be used for this weight and has the
// glyph. Pass the face of the run so far as current, or faces_.size() when there is none yet.
size_t FontChain::FaceFor(char32_t cp, bool bold, size_t current) {
    auto usable = [&](const Face& f) { return bold ? !f.regularFace : !f.boldFace; };
    // Spaces and controls stay with the run they are in, so runs do not split
    // at every gap of a CJK line.
    if ((IsSpace(cp) || IsControl(cp)) && current < faces_.size()) return current;
    for (size_t i = 0; i < faces_.size(); ++i)
        if (usable(faces_[i]) && TTF_GlyphIsProvided32(faces_[i].font, cp)) return i;
    // A fallback is added with neither weight flag, so it can be used at once for bold and regular
    // alike.
    if (AddFallbackFor(cp)) return faces_.size() - 1;
    for (size_t i = 0; i < faces_.size(); ++i)
        if (usable(faces_[i])) return i;  // no font has it: the first face draws its box
    return 0;
}

std::vector<FontChain::Run> FontChain::Runs(const std::u32string& text, bool bold) {
    std::vector<Run> runs;
    // One past the last face stands for no face yet, so a leading space is looked up like any
    // other character.
    size_t current = faces_.size();
    std::u32string chunk;
    for (char32_t cp : text) {
        size_t face = FaceFor(cp, bold, current);
        // With a Latin face that lacks ideographs, "Go 中文" gives two runs: "Go ", which keeps its
        // space, and "中文".
        if (face != current && !chunk.empty()) {
            runs.push_back({current, EncodeUtf8(chunk)});
            chunk.clear();
        }
        current = face;
        chunk.push_back(cp);
    }
    if (!chunk.empty()) runs.push_back({current, EncodeUtf8(chunk)});
    return runs;
}

// Adds up the runs as Render lays them side by side. A run that cannot be measured counts as
// nothing.
int FontChain::Width(const std::u32string& text, int pixelSize, bool bold) {
    int total = 0;
    for (auto& r : Runs(text, bold)) {
        int w = 0, h = 0;
        if (TTF_SizeUTF8(Prepare(r.face, pixelSize, bold), r.utf8.c_str(), &w, &h) == 0) total += w;
    }
    return total;
}

// Splits at newlines first, then wraps each paragraph that is too wide. A wrapWidth of zero or
// less turns wrapping off, and a paragraph that fits is kept as it is, spaces included.
std::vector<std::u32string> FontChain::Lines(const std::u32string& text, int pixelSize, bool bold,
                                             int wrapWidth) {
    std::vector<std::u32string> lines;
    size_t start = 0;
    // The test lets start equal the size, so that "a\n" gives "a" and then an empty line.
    while (start <= text.size()) {
        size_t nl = text.find(U'\n', start);
        std::u32string para =
            text.substr(start, nl == std::u32string::npos ? std::u32string::npos : nl - start);
        if (wrapWidth <= 0 || Width(para, pixelSize, bold) <= wrapWidth) {
            lines.push_back(para);
        } else {
            // Greedy: the longest prefix ending at a break that fits, else as many
            // characters as fit (at least one, so a narrow box cannot stall it).
            size_t s = 0;
            while (s < para.size()) {
                while (s < para.size() && IsSpace(para[s])) ++s;
                if (s >= para.size()) break;
                size_t bestBreak = 0, bestChars = s + 1;
                for (size_t e = s + 1; e <= para.size(); ++e) {
                    // A line may end before a space and on either side of an ideograph, hence the
                    // look at both the character after the prefix and its last one.
                    bool breakHere = e == para.size() || IsSpace(para[e]) ||
                                     BreaksAnywhere(para[e]) || BreaksAnywhere(para[e - 1]);
                    bool fits = Width(para.substr(s, e - s), pixelSize, bold) <= wrapWidth;
                    if (!fits) break;
                    bestChars = e;
                    if (breakHere) bestBreak = e;
                }
                // With room for five equal characters, "aa bb cc" has breaks at 2 and 5 and stops
                // fitting at 6, so the line is "aa bb"; the next pass skips the space and takes
                // "cc". A single word too long for the box has no break and is cut at bestChars.
                size_t e = bestBreak > s ? bestBreak : bestChars;
                std::u32string line = para.substr(s, e - s);
                while (!line.empty() && IsSpace(line.back())) line.pop_back();
                lines.push_back(line);
                s = e;
            }
        }
        if (nl == std::u32string::npos) break;
        start = nl + 1;
    }
    return lines;
}

// Tells whether the text is printable ASCII drawn by one face, and if so leaves that face in face
// and a copy in plain_. Such text holds no newline, so it is one line and one run unless it has to
// wrap.
bool FontChain::PlainRun(std::string_view utf8, bool bold, size_t& face) {
    face = faces_.size();
    if (!plainRuns) return false;
    for (char c : utf8) {
        // Bytes of 0x80 and up fail one of the two tests whether char is signed or not.
        if (c < 0x20 || c > 0x7e) return false;
        const size_t f = FaceFor(char32_t(c), bold, face);
        if (face < faces_.size() && f != face) return false;
        face = f;
    }
    if (face >= faces_.size()) return false;
    // The SDL_ttf calls need a terminated string, which a string_view does not promise. The next
    // PlainRun that succeeds overwrites it.
    plain_.assign(utf8);
    return true;
}

SDL_Point FontChain::Measure(std::string_view utf8, int pixelSize, bool bold, int wrapWidth) {
    if (faces_.empty() || utf8.empty() || pixelSize < 1) return {0, 0};
    // As below, for the one line of one run that a PlainRun is.
    if (size_t face; PlainRun(utf8, bold, face)) {
        int w = 0, h = 0;
        if (TTF_SizeUTF8(Prepare(face, pixelSize, bold), plain_.c_str(), &w, &h) != 0) w = 0;
        if (wrapWidth <= 0 || w <= wrapWidth) {
            // The face that draws "A" in this weight sets the line height, whichever face the text
            // itself uses, so that captions of one size keep one height.
            TTF_Font* primary = Prepare(FaceFor(U'A', bold, faces_.size()), pixelSize, bold);
            return {w, std::max(TTF_FontLineSkip(primary),
                                TTF_FontAscent(primary) - TTF_FontDescent(primary))};
        }
    }
    std::vector<std::u32string> lines = Lines(DecodeUtf8(utf8), pixelSize, bold, wrapWidth);
    int width = 0;
    // The widest line gives the width; three lines of height 20 make 60.
    for (const auto& line : lines) width = std::max(width, Width(line, pixelSize, bold));
    TTF_Font* primary = Prepare(FaceFor(U'A', bold, faces_.size()), pixelSize, bold);
    int lineHeight =
        std::max(TTF_FontLineSkip(primary), TTF_FontAscent(primary) - TTF_FontDescent(primary));
    return {width, lineHeight * int(lines.size())};
}

// The caller owns the surface returned. It is null for empty text, a size below one or an empty
// chain, and also when SDL cannot create it.
SDL_Surface* FontChain::Render(std::string_view utf8, int pixelSize, bool bold, int wrapWidth,
                               TextAlign align) {
    if (faces_.empty() || utf8.empty() || pixelSize < 1) return nullptr;
    size_t face;
    int plainWidth = 0, plainHeight = 0;
    // PlainRun has to come first, as it fills plain_ and face for the measuring after it.
    if (PlainRun(utf8, bold, face) &&
        (wrapWidth <= 0 || (TTF_SizeUTF8(Prepare(face, pixelSize, bold), plain_.c_str(),
                                         &plainWidth, &plainHeight) == 0 &&
                            plainWidth <= wrapWidth))) {
        // As below, for one line of one run (it fits the wrapping width whole).
        TTF_Font* font = Prepare(face, pixelSize, bold);
        // The same size and weight are asked for as above, so font stays as it was prepared even
        // when the primary face is the same one.
        const int lineSkip =
            TTF_FontLineSkip(Prepare(FaceFor(U'A', bold, faces_.size()), pixelSize, bold));
        // If the run cannot be rendered, the general way below is tried.
        if (SurfacePtr run{TTF_RenderUTF8_Blended(font, plain_.c_str(), {255, 255, 255, 255})}) {
            const int ascent = TTF_FontAscent(font), descent = -TTF_FontDescent(font);
            const int lineHeight = std::max(lineSkip, ascent + descent);
            // As wide as the run itself, so align has nothing to decide here.
            SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(
                0, std::max(1, run->w), std::max(1, lineHeight), 32, SDL_PIXELFORMAT_ARGB8888);
            if (out) {
                SDL_FillRect(out, nullptr, SDL_MapRGBA(out->format, 255, 255, 255, 0));
                SDL_Rect dst{0, (lineHeight - ascent - descent) / 2, run->w, run->h};
                SDL_SetSurfaceBlendMode(run.get(), SDL_BLENDMODE_BLEND);
                SDL_BlitSurface(run.get(), nullptr, out, &dst);
            }
            return out;
        }
    }
    std::u32string text = DecodeUtf8(utf8);
    std::vector<std::u32string> lines = Lines(text, pixelSize, bold, wrapWidth);

    struct Piece {
        SurfacePtr surface;
        size_t face;
    };
    // The runs are rendered before the target exists, because its size depends on the widest line
    // and the tallest face among them.
    std::vector<std::vector<Piece>> rendered(lines.size());
    std::vector<int> widths(lines.size(), 0);
    int ascent = 0, descent = 0;
    // The line height comes from the primary face, so a line that happens to
    // hold a CJK run is not taller than its neighbours.
    int lineSkip = TTF_FontLineSkip(Prepare(FaceFor(U'A', bold, faces_.size()), pixelSize, bold));
    const SDL_Color white{255, 255, 255, 255};
    for (size_t li = 0; li < lines.size(); ++li) {
        for (auto& r : Runs(lines[li], bold)) {
            TTF_Font* font = Prepare(r.face, pixelSize, bold);
            SDL_Surface* s = TTF_RenderUTF8_Blended(font, r.utf8.c_str(), white);
            // A run that fails leaves no gap: it adds nothing to the width and its neighbours
            // close up.
            if (!s) continue;
            ascent = std::max(ascent, TTF_FontAscent(font));
            // SDL_ttf gives the descent as a negative number, measured from the baseline.
            descent = std::max(descent, -TTF_FontDescent(font));
            widths[li] += s->w;
            rendered[li].push_back({SurfacePtr(s), r.face});
        }
    }
    int lineHeight = std::max(lineSkip, ascent + descent);
    int width = std::max(1, *std::max_element(widths.begin(), widths.end()));
    int height = std::max(1, lineHeight * int(lines.size()));
    SDL_Surface* out =
        SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (out) {
        // Transparent white, so that blending the runs in leaves white glyphs.
        SDL_FillRect(out, nullptr, SDL_MapRGBA(out->format, 255, 255, 255, 0));
        for (size_t li = 0; li < lines.size(); ++li) {
            // In a picture 100 wide, a line of 60 starts at 0, 20 or 40.
            int x = align == TextAlign::Left     ? 0
                    : align == TextAlign::Center ? (width - widths[li]) / 2
                                                 : width - widths[li];
            // Space left over in the line is halved above and below the glyphs: a height of 40
            // with ascent 28 and descent 8 puts them 2 down.
            int top = int(li) * lineHeight + (lineHeight - ascent - descent) / 2;
            for (auto& p : rendered[li]) {
                TTF_Font* font = Prepare(p.face, pixelSize, bold);
                // Puts the runs on a common baseline: where the largest ascent is 30, a face with
                // an ascent of 26 starts 4 lower.
                SDL_Rect dst{x, top + ascent - TTF_FontAscent(font), p.surface->w, p.surface->h};
                SDL_SetSurfaceBlendMode(p.surface.get(), SDL_BLENDMODE_BLEND);
                SDL_BlitSurface(p.surface.get(), nullptr, out, &dst);
                x += p.surface->w;
            }
        }
    }
    return out;
}

}  // namespace sdl

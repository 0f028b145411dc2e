// The font chain: every text the game can show has glyphs, and wrapping keeps
// lines inside their box.
#include "platform/sdl/sdl_fonts.h"

#include <gtest/gtest.h>

#include <cstring>

#include "content/test_scene.h"
#include "localization/Translations.h"

namespace {

// One chain is built for the whole suite and shared by its tests, so a test that changes a setting
// on it must put the setting back.
class FontChainTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { chain_ = new sdl::FontChain(); }
    static void TearDownTestSuite() {
        delete chain_;
        chain_ = nullptr;
    }
    static sdl::FontChain* chain_;
};
sdl::FontChain* FontChainTest::chain_ = nullptr;

// Returns the characters without a glyph, each followed by a space, so a failed comparison with ""
// shows which ones are missing.
std::string Missing(sdl::FontChain& chain, const std::string& text) {
    std::string out;
    for (char32_t cp : sdl::DecodeUtf8(text))
        if (!chain.Covers(cp)) out += sdl::EncodeUtf8(std::u32string(1, cp)) + " ";
    return out;
}

TEST_F(FontChainTest, CoversEveryTranslatedTextAndTheSampleLines) {
    // Stops early when no font was found, instead of reporting every character of every text.
    ASSERT_FALSE(chain_->empty());
    for (const auto& [key, t] : Translations::Rows()) {
        for (const std::string* text : {&t.EN, &t.PL, &t.ZH, &t.JA, &t.DE})
            EXPECT_EQ(Missing(*chain_, *text), "") << key << ": " << *text;
    }
    for (const std::string& line : TestSampleLines()) EXPECT_EQ(Missing(*chain_, line), "") << line;
}

// Fontconfig loading, and the faces chosen, ahead on their own thread while a
// chain is made at once: the chain waits for that load and takes the faces a
// later chain, which chooses its own, finds.
TEST(FontChainAhead, AChainMadeWhileTheLoadRunsFindsTheSameFonts) {
    sdl::LoadFontConfigAhead();
    sdl::LoadFontConfigAhead();  // asked twice: one load
    sdl::FontChain early;
    ASSERT_FALSE(early.empty());
    sdl::FontChain later;
    EXPECT_EQ(early.Files(), later.Files());
    SDL_Surface* s = early.Render("MIRVO", 36, true, 0, sdl::TextAlign::Center);
    ASSERT_NE(s, nullptr);
    EXPECT_GT(s->w, 36);
    SDL_FreeSurface(s);
}

// The chain lets fontconfig go once its faces are chosen: a script none of
// them has (Thai, from the Noto fonts the install brings) loads it again.
TEST_F(FontChainTest, AScriptNoneOfTheFacesHasIsFoundAfterFontconfigWasLetGo) {
    ASSERT_FALSE(chain_->empty());
    EXPECT_TRUE(chain_->Covers(0x0E01));
    SDL_Surface* s =
        chain_->Render("\xE0\xB8\x81\xE0\xB8\x82", 36, false, 0, sdl::TextAlign::Center);
    ASSERT_NE(s, nullptr);
    EXPECT_GT(s->w, 10);
    SDL_FreeSurface(s);
}

TEST_F(FontChainTest, Utf8RoundTripsAndSurvivesBrokenBytes) {
    // Mixes characters of one, two, three and four bytes.
    const std::string text = "Zażółć 开始 ゲーム \xF0\x9F\x90\xA6";
    EXPECT_EQ(sdl::EncodeUtf8(sdl::DecodeUtf8(text)), text);
    // The last byte opens a two-byte character that never ends. It must become one replacement
    // character, giving two code points with the "a" before it.
    std::u32string broken = sdl::DecodeUtf8("a\xC3");
    ASSERT_EQ(broken.size(), 2u);
    EXPECT_EQ(broken[1], U'\xFFFD');
}

struct WrapCase {
    const char* name;
    std::string text;
};

TEST_F(FontChainTest, WrappedTextStaysInsideTheWidthAndGrowsDown) {
    // The cases need different places to break: at spaces, between characters of a text without
    // spaces, and inside a word wider than the box.
    const WrapCase cases[] = {
        {"latin words", "The quick brown fox jumps over the lazy dog again and again"},
        {"cjk without spaces", "开始游戏开始游戏开始游戏开始游戏开始游戏开始游戏"},
        {"one long word", "Zażółćgęśląjaźńzażółćgęśląjaźńzażółćgęśląjaźń"},
    };
    for (const WrapCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A wrapping width of 0 means no wrapping, so this surface gives the height of one line.
        // Its width is checked below to be over 150, which proves that the text really has to
        // wrap.
        SDL_Surface* one = chain_->Render(c.text, 24, true, 0, sdl::TextAlign::Left);
        SDL_Surface* wrapped = chain_->Render(c.text, 24, true, 150, sdl::TextAlign::Center);
        ASSERT_NE(one, nullptr);
        ASSERT_NE(wrapped, nullptr);
        EXPECT_GT(one->w, 150);
        EXPECT_LE(wrapped->w, 150);
        EXPECT_GE(wrapped->h, 3 * one->h);
        SDL_FreeSurface(one);
        SDL_FreeSurface(wrapped);
    }
}

TEST_F(FontChainTest, LineBreaksMakeLinesAndEmptyTextMakesNothing) {
    SDL_Surface* one = chain_->Render("Graj", 20, false, 0, sdl::TextAlign::Left);
    SDL_Surface* two = chain_->Render("Graj\nSpiel", 20, false, 0, sdl::TextAlign::Left);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->h, 2 * one->h);
    SDL_FreeSurface(one);
    SDL_FreeSurface(two);
    // Empty text yields a null surface, so callers must check before they use the result.
    EXPECT_EQ(chain_->Render("", 20, false, 0, sdl::TextAlign::Left), nullptr);
}

}  // namespace

// One line of plain ASCII (a clock, a score) is drawn and measured by a short
// way that asks nothing of the heap, also under a wrapping width it fits; it
// must give what the general way gives: the same size and the same pixels.
TEST_F(FontChainTest, APlainLineLooksTheSameByTheShortWayAsByTheGeneralOne) {
    struct PlainCase {
        const char* name;
        std::string text;
        bool bold;
        sdl::TextAlign align;
        int wrap;
    };
    // The box of 4000 is wide enough to leave the score on one line, while the box of 90 forces
    // the last text to wrap. Spaces at both ends must count towards the size in either way of
    // drawing.
    const PlainCase cases[] = {
        {"clock", "01:23.45", true, sdl::TextAlign::Left, 0},
        {"score in a wrapping box it fits", "Score 12345", false, sdl::TextAlign::Center, 4000},
        {"spaces round it", "  7  ", true, sdl::TextAlign::Right, 0},
        {"too wide for its box: wrapped", "Best of all 98765", false, sdl::TextAlign::Left, 90},
    };
    for (const PlainCase& c : cases) {
        SCOPED_TRACE(c.name);
        SDL_Surface* plain = chain_->Render(c.text, 30, c.bold, c.wrap, c.align);
        const SDL_Point size = chain_->Measure(c.text, 30, c.bold, c.wrap);
        // Turning the flag off sends the same text through the general way. It is turned on again
        // before the first ASSERT, because a failed ASSERT leaves the test at once and the shared
        // chain would keep the changed setting for later tests.
        chain_->plainRuns = false;
        SDL_Surface* general = chain_->Render(c.text, 30, c.bold, c.wrap, c.align);
        const SDL_Point generalSize = chain_->Measure(c.text, 30, c.bold, c.wrap);
        chain_->plainRuns = true;
        ASSERT_NE(plain, nullptr);
        ASSERT_NE(general, nullptr);
        EXPECT_EQ(size.x, generalSize.x);
        EXPECT_EQ(size.y, generalSize.y);
        // The measured size must also match the surface that is really drawn, not just the other
        // measurement.
        EXPECT_EQ(size.x, general->w);
        EXPECT_EQ(size.y, general->h);
        ASSERT_EQ(plain->w, general->w);
        ASSERT_EQ(plain->h, general->h);
        ASSERT_EQ(plain->format->format, general->format->format);
        // Rows are compared one by one because each surface has its own pitch, and bytes past the
        // visible width may differ. The row length counts four bytes per pixel.
        int differing = 0;
        for (int y = 0; y < plain->h; ++y)
            differing += std::memcmp(static_cast<const char*>(plain->pixels) + y * plain->pitch,
                                     static_cast<const char*>(general->pixels) + y * general->pitch,
                                     size_t(plain->w) * 4) != 0;
        EXPECT_EQ(differing, 0) << "rows that differ";
        SDL_FreeSurface(plain);
        SDL_FreeSurface(general);
    }
}

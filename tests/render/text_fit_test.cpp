// Every label of every scene, in all five languages and at every window
// shape from 4:3 to 21:9, laid out with the real fonts as the renderer draws
// it: no text may be wider than its box, and no text or control may leave the
// view or lie over another.
#include "render/text_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory_resource>
#include <optional>
#include <string>
#include <vector>

#include "content/art.h"
#include "content/scenes.h"
#include "content/sound_supply.h"
#include "displays/GameOverHUD.h"
#include "gameplay/BirdsManager.h"
#include "gameplay/GM_Game.h"
#include "gameplay/ShotsManager.h"
#include "model/GamePrefs.h"
#include "platform/sdl/sdl_renderer.h"
#include "scores/ScoresManager.h"
#include "support/harness.h"

namespace {

struct Screen {
    int w, h;
};

// The window shapes the game is laid out for, narrowest first: a 5:4
// monitor, then 4:3 up to 21:9; 3:2 at the smallest size a phone gives,
// where text is smallest.
const Screen kShapes[] = {{1280, 1024}, {1024, 768}, {480, 320},  {1280, 800},
                          {1280, 720},  {1560, 720}, {2520, 1080}};
const char* const kLanguages[] = {"EN", "PL", "ZH", "JA", "DE"};
const char* const kScenes[] = {"Start", "Menu", "Game", "Scores", "SetNick", "LangSwitch", "Test"};

struct FitCase {
    std::string scene;
    std::string language;
    Screen screen;
};

class LabelFitTest : public testing_support::EngineTest,
                     public ::testing::WithParamInterface<FitCase> {
  protected:
    // The layout is what is checked: the sounds, which every scene would
    // otherwise make on first use, are most of a case's time and change no text.
    void SetUp() override { content::SetSynthesis(content::Synthesis::Off); }
    void TearDown() override { content::SetSynthesis(content::Synthesis::AtOnce); }
    static void SetUpTestSuite() { fonts_ = new sdl::FontChain(); }
    static void TearDownTestSuite() {
        delete fonts_;
        fonts_ = nullptr;
    }

    static void ActivateAll(engine::Object* o) {
        o->SetActive(true);
        for (engine::Object* c : o->children()) ActivateAll(c);
    }

    static sdl::FontChain* fonts_;
};
sdl::FontChain* LabelFitTest::fonts_ = nullptr;

// Plays with the longest nicknames anyone can have: 20 characters from the
// nickname screen (wide CJK ones), 32 from the scores service.
WS_Content LongNicknames() {
    WS_Content c;
    const char* nicks[] = {"最高の射手はここにいる最高の射手はここに",
                           "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", "Grzegorz Brzęczyszczykiewicz"};
    int score = 98765;
    for (const char* nick : nicks) {
        WS_Score row;
        row.value1 = score;
        score -= 1111;
        row.value2 = 125.5;
        row.value3 = 12;
        row.userNick = nick;
        row.language = "JA";
        c.scores.push_back(row);
    }
    return c;
}

// Fills what shows other players' nicknames: the lists and the week's best.
void ShowLongNicknames(engine::Engine& e) {
    const WS_Content plays = LongNicknames();
    for (engine::Object* r : e.roots()) {
        std::function<void(engine::Object*)> walk = [&](engine::Object* o) {
            if (auto* list = o->GetComponent<ScoresManager>(); list && list->scoreRowTemplate)
                list->UpdateList(plays);
            if (auto* over = o->GetComponent<GameOverHUD>())
                over->SetBestScores(ResultStatuses::SUCCESS, &plays);
            for (engine::Object* c : o->children()) walk(c);
        };
        walk(r);
    }
}

TEST_P(LabelFitTest, EveryLabelFitsItsBox) {
    const FitCase& c = GetParam();
    ASSERT_FALSE(fonts_->empty());
    h.renderer->Resize(c.screen.w, c.screen.h);
    content::RegisterArt();
    content::RegisterScenes(engine());
    GamePrefs::SetLanguage(c.language);
    // The player's own nick at its longest: the menu's card and the nickname field show it.
    GamePrefs::SetNickName(LongNicknames().scores.front().userNick);
    ASSERT_TRUE(engine().LoadSceneNow(c.scene));
    Step();
    // Every panel at once, with the popups a shot can bring up.
    std::vector<engine::Object*> roots = engine().roots();
    for (engine::Object* r : roots) ActivateAll(r);
    if (auto* shots = engine().FindComponent<ShotsManager>("ShotsManager")) {
        for (auto* popup : {&shots->bonusHit2, &shots->bonusHit3, &shots->bonusHitMulti})
            engine().Clone(**popup, {0, 0, 0}, 0.f, shots->gameHud.get());
    }
    ShowLongNicknames(engine());
    Step();

    const engine::DrawList& list = engine().drawList();
    const render::View view = render::View::Of(list, c.screen.w, c.screen.h);
    render::TextFitter fitter(*fonts_);
    int checked = 0;
    for (const engine::DrawItem& item : list.ui) {
        if (item.kind != engine::DrawItem::Kind::Text) continue;
        const render::LabelFit fit = fitter.Fit(item, view);
        if (!fit.visible) continue;
        ++checked;
        const engine::Label& label = *item.label;
        const SDL_Point size = fonts_->Measure(fit.text, fit.px, label.bold, fit.wrap);
        EXPECT_LE(float(size.x), fit.boxW + 1.f)
            << label.gameObject().name() << " \"" << fit.text << "\" is " << size.x
            << " px wide in a " << fit.boxW << " px box, at " << fit.px << " of " << fit.basePx
            << " px";
        if (fit.wrap > 0) {
            EXPECT_LE(float(size.y), fit.boxH + 1.f)
                << label.gameObject().name() << " \"" << label.text << "\" wraps to " << size.y
                << " px in a " << fit.boxH << " px box, at " << fit.px << " of " << fit.basePx
                << " px";
        }
        EXPECT_GE(fit.px, std::min(fit.basePx, render::kMinReadablePixels))
            << label.gameObject().name();
    }
    EXPECT_GT(checked, c.scene == "Start" ? 2 : 5) << "the scene shows its texts";
}

std::vector<FitCase> Cases() {
    std::vector<FitCase> out;
    for (const char* scene : kScenes)
        for (const char* lang : kLanguages)
            for (Screen s : kShapes) out.push_back({scene, lang, s});
    return out;
}

std::string CaseName(const testing::TestParamInfo<FitCase>& info) {
    const FitCase& c = info.param;
    std::string scene = c.scene;
    for (char& ch : scene)
        if (ch == '/') ch = '_';
    return scene + "_" + c.language + "_" + std::to_string(c.screen.w) + "x" +
           std::to_string(c.screen.h);
}

INSTANTIATE_TEST_SUITE_P(AllScenes, LabelFitTest, ::testing::ValuesIn(Cases()), CaseName);

// ---- the layout: inside the view, nothing over anything else ------------------------------

// A rectangle in screen pixels, y down.
struct Box {
    float x0, y0, x1, y1;
    bool Overlaps(const Box& o, float slack) const {
        return std::min(x1, o.x1) - std::max(x0, o.x0) > slack &&
               std::min(y1, o.y1) - std::max(y0, o.y0) > slack;
    }
    bool Within(const Box& o, float slack) const {
        return x0 >= o.x0 - slack && y0 >= o.y0 - slack && x1 <= o.x1 + slack && y1 <= o.y1 + slack;
    }
    bool Inside(float w, float h, float slack) const {
        return x0 >= -slack && y0 >= -slack && x1 <= w + slack && y1 <= h + slack;
    }
    std::string Text() const {
        auto i = [](float v) { return std::to_string(int(std::lround(v))); };
        return "[" + i(x0) + "," + i(y0) + " - " + i(x1) + "," + i(y1) + "]";
    }
};

// The pixels a part of an item's local space covers.
Box PixelBox(const engine::DrawItem& item, const render::View& view, engine::Rect r) {
    Box b{1e9f, 1e9f, -1e9f, -1e9f};
    for (float x : {r.x, r.x + r.w}) {
        for (float y : {r.y, r.y + r.h}) {
            const float wx = item.a * x + item.c * y + item.tx;
            const float wy = item.b * x + item.d * y + item.ty;
            const render::Point p = view.ToPixel(wx, wy);
            b = {std::min(b.x0, p.x), std::min(b.y0, p.y), std::max(b.x1, p.x),
                 std::max(b.y1, p.y)};
        }
    }
    return b;
}

// The panel art's wooden frame, as a share of the card's width on each side.
constexpr float kCardFrame = 0.025f;

struct Piece {
    std::string what;
    const engine::Object* object;
    Box box;
    bool control;             // a button or a text field; else a text as drawn
    std::optional<Box> card;  // inside the frame of the card it is written on
};

bool Related(const engine::Object* a, const engine::Object* b) {
    return a == b || a->IsChildOf(b) || b->IsChildOf(a);
}

class LayoutTest : public LabelFitTest {
  protected:
    // Loads the scene and brings up the state the case names ("Game/Pause").
    void Show(const FitCase& c) {
        h.renderer->Resize(c.screen.w, c.screen.h);
        content::RegisterArt();
        content::RegisterScenes(engine());
        GamePrefs::SetLanguage(c.language);
        GamePrefs::SetNickName("Wanderer");
        const std::string scene = c.scene.substr(0, c.scene.find('/'));
        const std::string state =
            c.scene.size() > scene.size() ? c.scene.substr(scene.size() + 1) : "";
        ASSERT_TRUE(engine().LoadSceneNow(scene));
        Step(45);  // the curtain has opened
        if (scene != "Game") return;
        auto* gm = engine().FindComponent<GM_Game>("_GM");
        ASSERT_NE(gm, nullptr);
        if (state == "Pause") gm->SetPause(true);
        if (state == "Summary") gm->EndWave();
        if (state.starts_with("Results")) {
            // A play with every bonus: each bonus row shows.
            gm->bm->bonus2 = 7;
            gm->bm->bonus3 = 2;
            gm->bm->bonusM = 1;
            gm->SetGameOver();
        }
        if (state == "ResultsWithBest") {
            const WS_Content best = LongNicknames();
            gm->gameOverHUD->SetBestScores(ResultStatuses::SUCCESS, &best);
        }
        Step(45);  // the panels' animations are over
    }

    std::vector<Piece> Pieces(const FitCase& c) {
        const engine::DrawList& list = engine().drawList();
        const render::View view = render::View::Of(list, c.screen.w, c.screen.h);
        render::TextFitter fitter(*fonts_);
        // The cards' insides: within the wooden frame the panel's art draws
        // around its edge.
        std::map<const engine::Object*, Box> cards;
        for (const engine::DrawItem& item : list.ui) {
            if (item.kind != engine::DrawItem::Kind::Image || !item.image || !item.image->sprite ||
                item.image->sprite->texture != "ui_panel")
                continue;
            const engine::Rect& r = item.local;
            const float frame = kCardFrame * r.w;
            cards[&item.image->gameObject()] =
                PixelBox(item, view, {r.x + frame, r.y + frame, r.w - 2 * frame, r.h - 2 * frame});
        }
        auto cardOf = [&](const engine::Object& o) -> std::optional<Box> {
            for (const engine::Object* a = o.parent(); a; a = a->parent())
                if (auto it = cards.find(a); it != cards.end()) return it->second;
            return std::nullopt;
        };
        std::vector<Piece> out;
        for (const engine::DrawItem& item : list.ui) {
            if (item.clip) continue;  // inside a scroll view, which cuts it by design
            if (item.kind == engine::DrawItem::Kind::Text) {
                const render::LabelFit fit = fitter.Fit(item, view);
                if (!fit.visible || item.color.a < 0.05f) continue;
                const engine::Label& label = *item.label;
                const SDL_Point size = fonts_->Measure(fit.text, fit.px, label.bold, fit.wrap);
                // Lines are spaced wider than their letters: a text takes the
                // height of its letters, the last line's spacing left out.
                const int lineSkip = fonts_->Measure("Ag", fit.px, label.bold, 0).y;
                const float ink = float(size.y - std::max(0, lineSkip - fit.px));
                const float w = float(size.x) * fit.unitsPerPx, hh = ink * fit.unitsPerPx;
                const engine::Rect& r = item.local;
                const int col = int(label.alignment) % 3, row = int(label.alignment) / 3;
                const float x = col == 0 ? r.x : col == 1 ? r.x + (r.w - w) * 0.5f : r.x + r.w - w;
                const float y = row == 0   ? r.y + r.h - hh
                                : row == 1 ? r.y + (r.h - hh) * 0.5f
                                           : r.y;
                out.push_back({label.gameObject().name() + " \"" + std::string(fit.text) + "\"",
                               &label.gameObject(), PixelBox(item, view, {x, y, w, hh}), false,
                               cardOf(label.gameObject())});
            } else if (item.kind == engine::DrawItem::Kind::Image && item.image) {
                const engine::Object& o = item.image->gameObject();
                auto* b = o.GetComponent<engine::Button>();
                auto* f = o.GetComponent<engine::InputField>();
                if (!(b && b->enabled()) && !(f && f->enabled())) continue;
                out.push_back({o.name(), &o, PixelBox(item, view, item.local), true, {}});
            }
        }
        return out;
    }
};

TEST_P(LayoutTest, NothingLeavesTheViewOrLiesOverAnother) {
    const FitCase& c = GetParam();
    ASSERT_FALSE(fonts_->empty());
    Show(c);
    const std::vector<Piece> pieces = Pieces(c);
    EXPECT_GT(pieces.size(), 2u);
    const float w = float(c.screen.w), hgt = float(c.screen.h);
    for (const Piece& p : pieces) {
        EXPECT_TRUE(p.box.Inside(w, hgt, 1.f)) << p.what << " at " << p.box.Text() << " leaves the "
                                               << c.screen.w << "x" << c.screen.h << " view";
        if (p.card) {
            EXPECT_TRUE(p.box.Within(*p.card, 1.f))
                << p.what << " at " << p.box.Text() << " runs over the frame of its card "
                << p.card->Text();
        }
    }
    for (size_t i = 0; i < pieces.size(); ++i) {
        for (size_t j = i + 1; j < pieces.size(); ++j) {
            const Piece &a = pieces[i], &b = pieces[j];
            if (Related(a.object, b.object)) continue;
            // A text on a control of its own is what a button is; a text over
            // someone else's control, or over another text, is not.
            if (a.control != b.control) {
                const Piece& text = a.control ? b : a;
                const Piece& ctrl = a.control ? a : b;
                if (text.object->IsChildOf(ctrl.object)) continue;
            }
            EXPECT_FALSE(a.box.Overlaps(b.box, 2.f))
                << a.what << " " << a.box.Text() << " lies over " << b.what << " " << b.box.Text();
        }
    }
    // The curtain at rest shows nowhere, also once the window has been
    // widened (as F11 does) under it.
    for (int widened = 0; widened < 2; ++widened) {
        SCOPED_TRACE(widened ? "widened" : "as loaded");
        if (widened) {
            h.renderer->Resize(c.screen.w * 2, c.screen.h);
            Step(2);
        }
        const float vw = float(widened ? c.screen.w * 2 : c.screen.w);
        int curtains = 0;
        for (engine::Object* r : engine().roots()) {
            if (r->name() != "LoadingCanvas") continue;
            engine::Object* curtain = r->FindChild("LoadingScene");
            ASSERT_NE(curtain, nullptr);
            ++curtains;
            const engine::Rect sr =
                engine::ScreenRectOf(*curtain->GetComponent<engine::RectTransform>());
            EXPECT_TRUE(sr.x >= vw - 1 || sr.x + sr.w <= 1)
                << "the resting curtain shows from x " << sr.x << " to " << sr.x + sr.w;
        }
        EXPECT_EQ(curtains, 1);
    }
}

std::vector<FitCase> LayoutCases() {
    std::vector<FitCase> out;
    for (const char* scene : {"Start", "Menu", "Game", "Game/Pause", "Game/Summary", "Game/Results",
                              "Game/ResultsWithBest", "Scores", "SetNick", "LangSwitch", "Test"})
        for (const char* lang : kLanguages)
            for (Screen s : kShapes) out.push_back({scene, lang, s});
    return out;
}

INSTANTIATE_TEST_SUITE_P(AllScenes, LayoutTest, ::testing::ValuesIn(LayoutCases()), CaseName);

// Narrower than 5:4 the scene is covered by the card asking to turn the
// screen, in the language of the game; from 5:4 on there is no card.
TEST_F(LabelFitTest, AnUprightWindowGetsTheTurnCardAndAWideOneDoesNot) {
    content::RegisterArt();
    content::RegisterScenes(engine());
    struct Row {
        Screen screen;
        bool card;
    };
    const Row rows[] = {{{720, 1280}, true},  {{1000, 900}, true},  {{1280, 1024}, false},
                        {{1024, 768}, false}, {{1280, 720}, false}, {{2520, 1080}, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.screen.w) + "x" + std::to_string(row.screen.h));
        h.renderer->Resize(row.screen.w, row.screen.h);
        ASSERT_TRUE(engine().LoadSceneNow("Menu"));
        Step(3);
        engine::Object* card = nullptr;
        for (engine::Object* r : engine().roots())
            if (r->name() == "TurnScreenCanvas") card = r->FindChild("TurnScreenCard");
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->activeSelf(), row.card);
    }
}

// The small captions of the Scores screen's selectors sit on the buttons'
// white gloss: dark enough to read there, and not tiny on a small phone.
TEST_F(LabelFitTest, TheScoresSelectorsCaptionsReadOnTheirButtons) {
    auto luminance = [](engine::Color c) {
        auto lin = [](float v) {
            return v <= 0.03928f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
        };
        return 0.2126f * lin(c.r) + 0.7152f * lin(c.g) + 0.0722f * lin(c.b);
    };
    content::RegisterArt();
    content::RegisterScenes(engine());
    for (const char* lang : {"ZH", "JA", "PL"}) {
        SCOPED_TRACE(lang);
        h.renderer->Resize(480, 320);
        GamePrefs::SetLanguage(lang);
        ASSERT_TRUE(engine().LoadSceneNow("Scores"));
        Step(3);
        const engine::DrawList& list = engine().drawList();
        const render::View view = render::View::Of(list, 480, 320);
        render::TextFitter fitter(*fonts_);
        int captions = 0;
        for (const engine::DrawItem& item : list.ui) {
            if (item.kind != engine::DrawItem::Kind::Text) continue;
            const engine::Object& o = item.label->gameObject();
            if (o.name() != "Caption" || !o.parent() || o.parent()->name() == "MyPlaysButton" ||
                o.parent()->name() == "BackButton" ||
                o.parent()->name().find("Button") == std::string::npos)
                continue;
            ++captions;
            SCOPED_TRACE(o.parent()->name());
            const float l = luminance(item.label->color);
            EXPECT_GE((1.0f + 0.05f) / (l + 0.05f), 4.5f) << "contrast against the white gloss";
            EXPECT_GE(fitter.Fit(item, view).px, 10) << "pixels high at 480x320";
        }
        EXPECT_EQ(captions, 3);
    }
}

TEST(TextFitter, ShrinksOnlyWhatIsTooLongAndNeverBelowTheReadableSize) {
    sdl::FontChain fonts;
    ASSERT_FALSE(fonts.empty());
    render::TextFitter fitter(fonts);
    EXPECT_EQ(fitter.FitPixels("OK", 40, false, 0, 400, 60), 40) << "a short text keeps its size";
    const std::string longText = "PODWÓJNE TRAFIENIE";
    const int px = fitter.FitPixels(longText, 46, true, 0, 380, 80);
    EXPECT_LT(px, 46);
    EXPECT_LE(fonts.Measure(longText, px, true, 0).x, 380);
    EXPECT_GT(fonts.Measure(longText, px + 1, true, 0).x, 380) << "the largest size that fits";
    EXPECT_EQ(fitter.FitPixels(longText, 46, true, 0, 20, 80),
              int(std::ceil(46 * render::kMinShrink)))
        << "a box far too small gets the smallest readable size, not a smaller one";
}

TEST(TextFitter, CutsWhatStillDoesNotFitAndEndsItWithAnEllipsis) {
    sdl::FontChain fonts;
    ASSERT_FALSE(fonts.empty());
    render::TextFitter fitter(fonts);
    struct Row {
        const char* name;
        std::string text;
        float box;
        bool cut;
    };
    const Row rows[] = {
        {"short stays whole", "Ann", 200, false},
        {"latin", "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", 172, true},
        {"cjk, whole characters", "最高の射手はここにいる最高の射手はここに", 150, true},
        {"no room at all", "Wanderer", 2, true},
    };
    // A field being typed in keeps its end.
    const std::string typed = "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWa";
    const std::string end(fitter.Cut(typed, 20, true, 172, true));
    EXPECT_EQ(end.substr(0, 3), "\u2026");
    EXPECT_EQ(end.back(), 'a');
    EXPECT_LE(fonts.Measure(end, 20, true, 0).x, 172.5f);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string cut(fitter.Cut(row.text, 20, true, row.box));
        if (!row.cut) {
            EXPECT_EQ(cut, row.text);
            continue;
        }
        ASSERT_GE(cut.size(), 3u);
        EXPECT_EQ(cut.substr(cut.size() - 3), "\u2026");
        const std::string kept = cut.substr(0, cut.size() - 3);
        EXPECT_EQ(row.text.compare(0, kept.size(), kept), 0) << "the start of the text";
        for (char32_t ch : engine::DecodeUtf8(kept)) EXPECT_NE(ch, 0xFFFDu) << "no half character";
        if (row.box > 10) {
            EXPECT_LE(fonts.Measure(cut, 20, true, 0).x, row.box + 0.5f);
            EXPECT_FALSE(kept.empty());
        }
    }
}

// A score counting up is a new text to fit every time it changes: the caches
// holding those fits take their memory from the block their pool was made
// with, not from the heap, also while they fill up and once they start over.
TEST(TextFitter, ACacheFillingWithNewTextsTakesNothingFromTheHeap) {
    struct Upstream : std::pmr::memory_resource {
        int calls = 0;
        void* do_allocate(size_t n, size_t a) override {
            ++calls;
            return std::pmr::new_delete_resource()->allocate(n, a);
        }
        void do_deallocate(void* p, size_t n, size_t a) override {
            std::pmr::new_delete_resource()->deallocate(p, n, a);
        }
        bool do_is_equal(const memory_resource& o) const noexcept override { return this == &o; }
    } upstream;
    // Ten pixels a character at 20 pixels.
    struct Measure : render::TextMeasure {
        bool HasFonts() const override { return true; }
        render::Size MeasureText(std::string_view t, int px, bool, int) override {
            return {int(t.size()) * px / 2, px};
        }
    } measure;
    std::pmr::memory_resource* was = std::pmr::set_default_resource(&upstream);
    {
        render::TextFitter fitter(measure);
        for (int score = 0; score < 3000; ++score) {
            const std::string text = std::to_string(score * 10);
            ASSERT_EQ(fitter.FitPixels(text, 20, true, 0, 200, 40), 20);
            // "123450" is 60 pixels at 20: cut to fit 35 with its ellipsis.
            const std::string_view cut = fitter.Cut(text, 20, true, 35);
            ASSERT_LE(measure.MeasureText(cut, 20, true, 0).w, 35) << cut;
        }
        EXPECT_EQ(fitter.FitPixels("A label too long for its box", 40, false, 0, 200, 60),
                  int(std::ceil(40 * render::kMinShrink)))
            << "fitted as ever: shrunk as far as it may go";
    }
    std::pmr::set_default_resource(was);
    EXPECT_EQ(upstream.calls, 0);
}

}  // namespace

// Every label of every scene, in all five languages and at several window
// shapes, laid out with the real fonts as the renderer draws it: no text may
// be wider than its box.
#include "render/text_fit.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "content/art.h"
#include "content/scenes.h"
#include "gameplay/ShotsManager.h"
#include "platform/sdl/sdl_renderer.h"
#include "scores/GamePrefs.h"
#include "support/harness.h"

namespace {

struct Screen {
    int w, h;
};

struct FitCase {
    std::string scene;
    std::string language;
    Screen screen;
};

class LabelFitTest : public testing_support::EngineTest,
                     public ::testing::WithParamInterface<FitCase> {
  protected:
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

TEST_P(LabelFitTest, EveryLabelFitsItsBox) {
    const FitCase& c = GetParam();
    ASSERT_FALSE(fonts_->empty());
    h.renderer->Resize(c.screen.w, c.screen.h);
    content::RegisterArt();
    content::RegisterScenes(engine());
    GamePrefs::SetLanguage(c.language);
    ASSERT_TRUE(engine().LoadSceneNow(c.scene));
    Step();
    // Every panel at once, with the popups a shot can bring up.
    std::vector<engine::Object*> roots = engine().roots();
    for (engine::Object* r : roots) ActivateAll(r);
    if (auto* shots = engine().FindComponent<ShotsManager>("ShotsManager")) {
        for (auto* popup : {&shots->bonusHit2, &shots->bonusHit3, &shots->bonusHitMulti})
            engine().Clone(**popup, {0, 0, 0}, 0.f, shots->gameHud.get());
    }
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
        const SDL_Point size = fonts_->Measure(label.text, fit.px, label.bold, fit.wrap);
        EXPECT_LE(float(size.x), fit.boxW + 1.f)
            << label.gameObject().name() << " \"" << label.text << "\" is " << size.x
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
    EXPECT_GT(checked, 5);
}

std::vector<FitCase> Cases() {
    std::vector<FitCase> out;
    for (const char* scene : {"Game", "Menu", "Test"})
        for (const char* lang : {"EN", "PL", "ZH", "JA", "DE"})
            for (Screen s :
                 {Screen{1280, 720}, Screen{1024, 768}, Screen{2560, 1080}, Screen{800, 480}})
                out.push_back({scene, lang, s});
    return out;
}

INSTANTIATE_TEST_SUITE_P(AllScenes, LabelFitTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) {
                             const FitCase& c = info.param;
                             return c.scene + "_" + c.language + "_" + std::to_string(c.screen.w) +
                                    "x" + std::to_string(c.screen.h);
                         });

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

}  // namespace

// The SDL renderer drawing into a software surface: no display needed.
#include "platform/sdl/sdl_renderer.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "content/art.h"
#include "content/scenes.h"
#include "engine/engine.h"
#include "gameplay/AutoPlayer.h"
#include "platform/headless/headless.h"
#include "support/temp_dir.h"

using engine::Color;
using engine::Vec2;
using engine::Vec3;

namespace {

// Left half red, right half blue: orientation, flips and uv all show in it.
const std::string kHalves =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">)"
    R"(<rect x="0" y="0" width="32" height="64" fill="#ff0000"/>)"
    R"(<rect x="32" y="0" width="32" height="64" fill="#0000ff"/></svg>)";

struct Rgb {
    int r, g, b;
};

// The immediate-mode label is handed over again at each OnGUI call, so a test can fill in the
// label after adding the component and before the next step.
class Guiding : public engine::Behaviour<Guiding> {
  public:
    engine::GuiLabel label;
    void OnGUI() override { engine().gui().Label(label.screenRect, label.text, label.style); }
};

class SdlRenderTest : public ::testing::Test {
  protected:
    // artPpu 0: art at the size it is shown; cacheDir: where it is kept.
    void Open(int w, int h, float artPpu = 64, std::string cacheDir = "") {
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_NE(surface_, nullptr);
        SDL_Renderer* r = SDL_CreateSoftwareRenderer(surface_);
        ASSERT_NE(r, nullptr);
        sdl::RendererOptions o;
        o.artPixelsPerUnit = artPpu;
        o.artCacheDir = std::move(cacheDir);
        o.art = [this](const std::string& id) -> const std::string_view* {
            auto it = art_.find(id);
            return it == art_.end() ? nullptr : &it->second;
        };
        engine::Platform p = headless::MakePlatform(&h_);
        auto renderer = std::make_unique<sdl::Renderer>(r, o);
        renderer_ = renderer.get();
        p.renderer = std::move(renderer);
        engine_ = std::make_unique<engine::Engine>(std::move(p));
        engine::Object* camObj = engine_->CreateObject("MainCamera");
        camera_ = camObj->AddComponent<engine::Camera>();
        camera_->backgroundColor = Color::Black();
    }
    void TearDown() override {
        engine_.reset();
        if (surface_) SDL_FreeSurface(surface_);
    }

    // A sprite of the two-colour art, one unit square, pivot in the middle.
    engine::SpriteRenderer* Halves(Vec3 at, float size = 1) {
        // All sprites made here point to the one sprite_, so a later call with another size
        // resizes the earlier ones too. Tests that need different sizes or uv at once copy it.
        sprite_.texture = "halves";
        sprite_.size = {size, size};
        engine::Object* o = engine_->CreateObject("sprite");
        o->setPosition(at);
        auto* sr = o->AddComponent<engine::SpriteRenderer>();
        sr->sprite = &sprite_;
        return sr;
    }

    // Screen pixels as the engine counts them: origin lower-left.
    Rgb At(Vec2 screen) const {
        // Rows are stored from the top down: on a surface 180 high, screen y 0 is row 179 and y
        // 179 is row 0.
        int x = int(screen.x), y = surface_->h - 1 - int(screen.y);
        EXPECT_TRUE(x >= 0 && y >= 0 && x < surface_->w && y < surface_->h) << x << "," << y;
        // EXPECT reports a point outside the surface but does not stop, so the clamp keeps the
        // read below inside the pixels.
        x = std::clamp(x, 0, surface_->w - 1);
        y = std::clamp(y, 0, surface_->h - 1);
        // The pitch is in bytes and may include padding, so it gives the row length in pixels
        // here, not w.
        Uint32 px = static_cast<Uint32*>(surface_->pixels)[y * (surface_->pitch / 4) + x];
        Uint8 r, g, b;
        SDL_GetRGB(px, surface_->format, &r, &g, &b);
        return {r, g, b};
    }
    Rgb AtWorld(Vec3 w) const { return At(camera_->WorldToScreenPoint(w)); }

    // A match of 1 scales the canvas by the window's height, which is what LayoutToScreen counts
    // on.
    engine::Object* CanvasRoot() {
        engine::Object* o = engine_->CreateObject("Canvas");
        o->AddComponent<engine::RectTransform>();
        auto* c = o->AddComponent<engine::Canvas>();
        c->camera = camera_;
        c->match = 1;
        return o;
    }
    engine::Object* UiRect(engine::Object* parent, Vec2 pos, Vec2 size) {
        engine::Object* o = engine_->CreateObject("rect", parent);
        auto* rt = o->AddComponent<engine::RectTransform>();
        rt->anchoredPosition = pos;
        rt->sizeDelta = size;
        return o;
    }
    // The screen point of a layout position on a 720-high canvas centred on the camera.
    Vec2 LayoutToScreen(Vec2 p) const {
        // At 640x360, k is 0.5, so layout point (-400, 200) is screen point (320 - 200, 180 + 100)
        // = (120, 280).
        float k = float(surface_->h) / 720.f;
        return {surface_->w * 0.5f + p.x * k, surface_->h * 0.5f + p.y * k};
    }

    std::map<std::string, std::string_view> art_{{"halves", kHalves}};
    engine::Sprite sprite_;
    SDL_Surface* surface_ = nullptr;
    sdl::Renderer* renderer_ = nullptr;
    headless::Handles h_{};
    std::unique_ptr<engine::Engine> engine_;
    engine::Camera* camera_ = nullptr;
};

// The limits leave room for filtering and rounding, yet a pixel that mixes the two halves evenly
// passes as neither red nor blue.
bool IsRed(Rgb c) {
    return c.r > 200 && c.g < 40 && c.b < 40;
}
bool IsBlue(Rgb c) {
    return c.b > 200 && c.r < 40 && c.g < 40;
}
bool IsBlack(Rgb c) {
    return c.r < 20 && c.g < 20 && c.b < 20;
}
bool Near(Rgb c, Rgb want, int tolerance = 8) {
    return std::abs(c.r - want.r) <= tolerance && std::abs(c.g - want.g) <= tolerance &&
           std::abs(c.b - want.b) <= tolerance;
}

// ---- the camera --------------------------------------------------------------------

struct ViewCase {
    // ortho is half the height of the view in world units, so a pixel scale follows from h alone.
    int w, h;
    float ortho;
    Vec3 camera;
};

TEST_F(SdlRenderTest, SpritesLandWhereTheCameraSaysAtEveryWindowAndCameraSize) {
    const ViewCase cases[] = {
        {1280, 720, 5, {0, 0, -10}},
        {800, 600, 3, {2, -1, -10}},
        {1920, 1080, 7.5f, {-4, 3, -10}},
        {480, 800, 5, {0.5f, 0.25f, -10}},
    };
    for (const ViewCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " ortho " +
                     std::to_string(c.ortho));
        // Drops the view of the case before; the first time round there is none.
        TearDown();
        Open(c.w, c.h);
        camera_->orthographicSize = c.ortho;
        camera_->gameObject().setPosition(c.camera);
        // The 10 undoes the camera's z of -10, which puts the sprite at z 0, to the right of and
        // below the view's centre by the same world distance in each case.
        Vec3 spot = c.camera + Vec3{1.2f, -0.8f, 10};
        Halves(spot, 1);
        engine_->Step(1.f / 60);

        // Both conversions agree with each other and with the drawn picture.
        Vec2 s = camera_->WorldToScreenPoint(spot);
        Vec3 back = camera_->ScreenToWorldPoint(s);
        EXPECT_NEAR(back.x, spot.x, 1e-3f);
        EXPECT_NEAR(back.y, spot.y, 1e-3f);
        // Pixels per world unit: 720 / (2 * 5) = 72 in the first case, which puts the spot at x =
        // 640 + 86.4 and y = 360 - 57.6.
        float ppu = float(c.h) / (2 * c.ortho);
        EXPECT_NEAR(s.x, c.w * 0.5f + 1.2f * ppu, 1e-2f);
        EXPECT_NEAR(s.y, c.h * 0.5f - 0.8f * ppu, 1e-2f);

        // The sprite reaches 0.5 from its centre, so 0.25 is the middle of a half and 0.7 is
        // background.
        EXPECT_TRUE(IsRed(AtWorld(spot + Vec3{-0.25f, 0, 0})));
        EXPECT_TRUE(IsBlue(AtWorld(spot + Vec3{0.25f, 0, 0})));
        EXPECT_TRUE(IsBlack(AtWorld(spot + Vec3{-0.7f, 0, 0})));
        EXPECT_TRUE(IsBlack(AtWorld(spot + Vec3{0, 0.7f, 0})));
        // The renderer's own mapping is the camera's, with y turned down.
        sdl::View v = sdl::View::Of(engine_->drawList(), c.w, c.h);
        render::Point p = v.ToPixel(spot.x, spot.y);
        EXPECT_NEAR(p.x, s.x, 1e-2f);
        // These are positions, not row numbers, so y is turned with h alone and not the h - 1 that
        // At() uses.
        EXPECT_NEAR(p.y, c.h - s.y, 1e-2f);
    }
}

TEST_F(SdlRenderTest, RotationFlipAndUvRegionFollowTheSprite) {
    Open(320, 180);
    // Rotated a quarter turn anticlockwise: the red left half ends up below.
    auto* turned = Halves({-3, 0, 0}, 2);
    turned->gameObject().setRotation(90);
    // A copy keeps the texture and lets this sprite be sized apart from the others on screen.
    engine::Sprite flippedSprite = sprite_;
    engine::Object* f = engine_->CreateObject("flipped");
    f->setPosition({0, 0, 0});
    auto* fr = f->AddComponent<engine::SpriteRenderer>();
    fr->sprite = &flippedSprite;
    flippedSprite.size = {2, 2};
    fr->flipX = true;
    // Only the right half of the texture: all blue.
    engine::Sprite rightHalf = sprite_;
    // The region is a corner and a size: from u 0.5, half the texture wide and all of it high.
    rightHalf.uv = {0.5f, 0, 0.5f, 1};
    rightHalf.size = {2, 2};
    engine::Object* u = engine_->CreateObject("uv");
    u->setPosition({3, 0, 0});
    u->AddComponent<engine::SpriteRenderer>()->sprite = &rightHalf;
    engine_->Step(1.f / 60);

    // The turn takes the left half's centre from (-0.5, 0) to (0, -0.5) about the sprite, so red
    // is looked for below and blue above.
    EXPECT_TRUE(IsRed(AtWorld({-3, -0.5f, 0})));
    EXPECT_TRUE(IsBlue(AtWorld({-3, 0.5f, 0})));
    EXPECT_TRUE(IsBlue(AtWorld({-0.5f, 0, 0})));
    EXPECT_TRUE(IsRed(AtWorld({0.5f, 0, 0})));
    // The region is stretched over the whole sprite, so its left side is blue as well.
    EXPECT_TRUE(IsBlue(AtWorld({2.5f, 0, 0})));
    EXPECT_TRUE(IsBlue(AtWorld({3.5f, 0, 0})));
}

TEST_F(SdlRenderTest, TintAlphaIsClampedAndBlends) {
    Open(320, 180);
    auto* half = Halves({-2, 0, 0}, 2);
    half->color = {1, 1, 1, 0.5f};
    auto* over = Halves({2, 0, 0}, 2);
    over->color = {1, 1, 1, 3.f};  // past 1 must not wrap round to faint
    engine_->Step(1.f / 60);
    Rgb a = AtWorld({-2.5f, 0, 0});
    // Half of red's 255 over the black background.
    EXPECT_NEAR(a.r, 128, 8);
    EXPECT_TRUE(IsRed(AtWorld({1.5f, 0, 0})));
}

TEST_F(SdlRenderTest, MissingArtLogsOnceAndDrawsNothing) {
    Open(320, 180);
    engine::LogCapture log;
    engine::Object* o = engine_->CreateObject("ghost");
    auto* sr = o->AddComponent<engine::SpriteRenderer>();
    engine::Sprite ghost;
    ghost.texture = "nowhere";
    ghost.size = {3, 3};
    sr->sprite = &ghost;
    engine_->Step(1.f / 60);
    // The second frame asks for the same art again, which must not log a second time.
    engine_->Step(1.f / 60);
    EXPECT_EQ(log.CountContaining("nowhere"), 1);
    EXPECT_TRUE(IsBlack(AtWorld({0, 0, 0})));
}

// ---- the interface -----------------------------------------------------------------

TEST_F(SdlRenderTest, PlainAndFilledImagesCoverTheirShare) {
    Open(640, 360);  // half the canvas's layout size: one layout unit is half a pixel
    engine::Object* canvas = CanvasRoot();
    auto* plain = UiRect(canvas, {-400, 200}, {100, 100})->AddComponent<engine::Image>();
    plain->color = Color::Green();
    auto* bar = UiRect(canvas, {0, 200}, {200, 100})->AddComponent<engine::Image>();
    bar->color = Color::Green();
    bar->type = engine::Image::Type::Filled;
    bar->fillAmount = 0.5f;
    auto* dial = UiRect(canvas, {0, -150}, {200, 200})->AddComponent<engine::Image>();
    dial->color = Color::Green();
    dial->type = engine::Image::Type::Filled;
    dial->fillMethod = engine::Image::FillMethod::Radial360;
    dial->fillAmount = 0.25f;
    engine_->Step(1.f / 60);

    auto green = [](Rgb c) { return c.g > 200 && c.r < 40; };
    EXPECT_TRUE(green(At(LayoutToScreen({-400, 200}))));
    // The image ends at -400 + 50 = -350, so -340 lies just outside it.
    EXPECT_TRUE(IsBlack(At(LayoutToScreen({-340, 200}))));
    // Horizontal: from the left edge to the middle.
    EXPECT_TRUE(green(At(LayoutToScreen({-60, 200}))));
    // The bar runs from -100 to 100, and half of it ends at 0.
    EXPECT_TRUE(IsBlack(At(LayoutToScreen({60, 200}))));
    // Radial: clockwise from the bottom, so a quarter is the lower-left quadrant.
    EXPECT_TRUE(green(At(LayoutToScreen({-50, -200}))));
    // The dial's centre is at (0, -150). These three points are in the other quadrants, inside the
    // image's rect, so an image drawn whole would show green here.
    EXPECT_TRUE(IsBlack(At(LayoutToScreen({50, -200}))));
    EXPECT_TRUE(IsBlack(At(LayoutToScreen({-50, -100}))));
    EXPECT_TRUE(IsBlack(At(LayoutToScreen({50, -100}))));
}

TEST_F(SdlRenderTest, ScrollViewClipsItsContent) {
    Open(640, 360);
    engine::Object* canvas = CanvasRoot();
    engine::Object* view = UiRect(canvas, {0, 0}, {200, 200});
    auto* scroll = view->AddComponent<engine::ScrollRect>();
    engine::Object* content = UiRect(view, {0, 0}, {600, 600});
    scroll->content = content->GetComponent<engine::RectTransform>();
    content->AddComponent<engine::Image>()->color = Color::Green();
    engine_->Step(1.f / 60);
    EXPECT_GT(At(LayoutToScreen({0, 0})).g, 200);
    // The view reaches 100 from the centre each way: this is just inside its corner, while the
    // points at 130 are over content that runs to 300 and must be cut off.
    EXPECT_GT(At(LayoutToScreen({90, 90})).g, 200);
    EXPECT_TRUE(IsBlack(At(LayoutToScreen({130, 0}))));
    EXPECT_TRUE(IsBlack(At(LayoutToScreen({0, -130}))));
}

TEST_F(SdlRenderTest, LabelsAndGuiLabelsDrawTextInsideTheirRects) {
    Open(640, 360);
    engine::Object* canvas = CanvasRoot();
    engine::Object* box = UiRect(canvas, {-200, 0}, {400, 120});
    auto* label = box->AddComponent<engine::Label>();
    label->text = "Zażółć 开始";
    // Accented Latin letters and Chinese ones in one label.
    label->fontSize = 60;
    label->alignment = engine::TextAnchor::MiddleLeft;
    auto* gui = engine_->CreateObject("gui")->AddComponent<Guiding>();
    gui->label.screenRect = {400, 20, 200, 40};  // from the top-left
    gui->label.text = "60.0 fps";
    gui->label.style.background = Color::Red();
    engine_->Step(1.f / 60);
    engine_->Step(1.f / 60);  // the GUI component starts in the first frame

    // The box is 200 by 60 pixels around (220, 180), so it spans x 120 to 320 and y 150 to 210;
    // inBox allows two pixels more for soft edges. The scan stops at x 400, where the other label
    // begins.
    int lit = 0, outside = 0;
    for (int y = 0; y < surface_->h; y += 2)
        for (int x = 0; x < 400; x += 2) {
            Rgb c = At({float(x), float(y)});
            bool inBox = x >= 118 && x < 322 && y >= 148 && y <= 212;
            if (c.r > 128 && c.g > 128) (inBox ? lit : outside)++;
        }
    EXPECT_GT(lit, 40);
    EXPECT_EQ(outside, 0);
    // Background behind the immediate-mode label, in top-left pixel coordinates.
    Rgb corner = At({402, float(surface_->h - 22)});
    // Screen y 338 is row 359 - 338 = 21, one row below the label's top edge at 20 and near its
    // left end, clear of the middle.
    EXPECT_GT(corner.r, 200);
    EXPECT_LT(corner.g, 60);
}

// A card's bounce shows its texts at a new size every frame. The sizes left
// behind go before they add up, and a text on screen is never made again.
TEST_F(SdlRenderTest, TextsLeftBehindByAGrowingLabelGoSoonAndThoseShownStay) {
    // At this height a layout unit is one pixel, so font sizes are pixel sizes too.
    Open(1280, 720);
    engine::Object* canvas = CanvasRoot();
    auto* growing = UiRect(canvas, {0, 100}, {1200, 400})->AddComponent<engine::Label>();
    growing->text = "NEXT WAVE";
    // Texts shown all along, more of them than the idle allowance.
    const int stills = 6;
    for (int i = 0; i < stills; ++i) {
        auto* still = UiRect(canvas, {0, -300.f + 100.f * float(i)}, {1200, 150})
                          ->AddComponent<engine::Label>();
        // The number makes each text different, so that each needs a texture of its own.
        still->text = "Accuracy " + std::to_string(i);
        still->fontSize = 110;
    }
    // The peak over the run, since a look at the last frame alone could miss a pile-up in between.
    size_t most = 0;
    const int frames = 120;
    for (int i = 0; i < frames; ++i) {
        // Set before the step, so the label's default size is never drawn and each frame brings
        // one new size, from 20 to 139.
        growing->fontSize = 20 + i;  // up to 139 pixels: some 20 MB of textures in all
        engine_->Step(1.f / 60);
        most = std::max(most, renderer_->cachedTextBytes());
    }
    // What is on screen (some 3 MB) beside the idle allowance.
    EXPECT_LT(most, size_t(5) << 20);
    EXPECT_GT(renderer_->cachedTexts(), size_t(stills) + 2)
        << "recent sizes stay, for a label shrinking back";
    // 120 sizes of the growing text and 6 still ones make 126. A still text dropped and made again
    // would push the count higher.
    EXPECT_EQ(renderer_->textsMade(), frames + stills)
        << "the texts shown all along were made once";
}

TEST_F(SdlRenderTest, CaptureWritesTheDrawnFrameAsPng) {
    Open(320, 180);
    Halves({0, 0, 0}, 4);
    testing_support::TempDir tmp;
    const std::filesystem::path dir = tmp.path();
    std::string path = (dir / "shot.png").string();
    // Asked for before the step, as it is the next frame drawn that gets written.
    renderer_->CaptureNext(path);
    engine_->Step(1.f / 60);
    SDL_Surface* png = IMG_Load(path.c_str());
    ASSERT_NE(png, nullptr) << IMG_GetError();
    // The loader picks the pixel format to suit the file, so the picture is converted before it is
    // read as Uint32.
    SDL_Surface* rgb = SDL_ConvertSurfaceFormat(png, SDL_PIXELFORMAT_ARGB8888, 0);
    ASSERT_NE(rgb, nullptr);
    EXPECT_EQ(rgb->w, 320);
    EXPECT_EQ(rgb->h, 180);
    // Counts y from the top, unlike At().
    auto px = [&](int x, int y) {
        Uint8 r, g, b;
        SDL_GetRGB(static_cast<Uint32*>(rgb->pixels)[y * (rgb->pitch / 4) + x], rgb->format, &r, &g,
                   &b);
        return Rgb{r, g, b};
    };
    // At 18 pixels a unit the sprite is 72 wide, from x 124 to 196, and changes colour at 160.
    EXPECT_TRUE(IsRed(px(140, 90)));
    EXPECT_TRUE(IsBlue(px(180, 90)));
    EXPECT_TRUE(IsBlack(px(5, 5)));
    SDL_FreeSurface(rgb);
    SDL_FreeSurface(png);
    std::filesystem::remove_all(dir);
}

// ---- art at the size it is shown, kept on disk ------------------------------------------

struct RasterCase {
    const char* name;
    int w, h;
    float ortho;
    float size;   // the sprite's side in world units
    float scale;  // its object's scale
};

TEST_F(SdlRenderTest, ArtIsRasterisedAtTheSizeItIsShownForEveryWindowShape) {
    const RasterCase cases[] = {
        {"landscape 720p", 1280, 720, 5, 1, 1},
        {"portrait phone", 720, 1280, 5, 1, 1},
        {"small window", 640, 360, 5, 2, 1},
        {"full HD, wider view", 1920, 1080, 7.5f, 1, 1},
        {"4:3, small sprite", 1024, 768, 5, 0.5f, 1},
        {"scaled object", 1280, 720, 5, 1, 1.5f},
        {"tablet portrait", 1536, 2048, 6, 1.2f, 1},
    };
    for (const RasterCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        // An artPpu of 0 makes the raster size follow the size on screen, in place of the
        // fixture's fixed 64 pixels a unit.
        Open(c.w, c.h, 0);
        camera_->orthographicSize = c.ortho;
        camera_->gameObject().setPosition({0, 0, -10});
        engine::SpriteRenderer* sr = Halves({0, 0, 0}, c.size);
        sr->gameObject().setLocalScale({c.scale, c.scale, 1});
        engine_->Step(1.f / 60);
        // The art's one-unit texture, shown c.size * c.scale units wide.
        float shown = c.size * c.scale * float(c.h) / (2 * c.ortho);
        SDL_Point px = renderer_->ArtSize("halves");
        // The first case gives 1 * 720 / 10 = 72 pixels and the scaled object 108. The tablet's
        // 204.8 is no whole number, so half a pixel is allowed for rounding either way.
        EXPECT_NEAR(px.x, shown, 0.5f);
        EXPECT_NEAR(px.y, shown, 0.5f);
        EXPECT_TRUE(IsRed(AtWorld({-0.25f * c.size * c.scale, 0, 0})));
        EXPECT_TRUE(IsBlue(AtWorld({0.25f * c.size * c.scale, 0, 0})));
    }
}

TEST_F(SdlRenderTest, ArtShownLargerIsMadeAgainAtTheNewSizeAndNotForSmallChanges) {
    Open(640, 360, 0);
    engine::SpriteRenderer* sr = Halves({0, 0, 0}, 1);
    engine_->Step(1.f / 60);
    // 360 / (2 * 5) = 36 pixels a unit.
    EXPECT_EQ(renderer_->ArtSize("halves").x, 36);
    // Shown 39.6 pixels wide, but still drawn from the 36-pixel raster.
    sr->gameObject().setLocalScale({1.1f, 1.1f, 1});  // within the margin: no new raster
    engine_->Step(1.f / 60);
    EXPECT_EQ(renderer_->ArtSize("halves").x, 36);
    EXPECT_EQ(renderer_->artRasterised(), 1);
    sr->gameObject().setLocalScale({2, 2, 1});
    engine_->Step(1.f / 60);
    EXPECT_EQ(renderer_->ArtSize("halves").x, 72);
    // The count runs from Open, so it holds the first raster and the one for the doubled size.
    EXPECT_EQ(renderer_->artRasterised(), 2);
}

TEST_F(SdlRenderTest, RasterisedArtSurvivesARestartAndADamagedEntryIsMadeAgain) {
    testing_support::TempDir dir;
    auto start = [&] {
        TearDown();
        Open(320, 180, 0, dir.path());
        Halves({0, 0, 0}, 1);
        engine_->Step(1.f / 60);
    };
    auto pngs = [&] {
        std::vector<std::string> names;
        for (const std::string& n : dir.Names())
            if (n.ends_with(".png")) names.push_back(n);
        return names;
    };
    auto drawnRight = [&] {
        return IsRed(AtWorld({-0.25f, 0, 0})) && IsBlue(AtWorld({0.25f, 0, 0}));
    };

    start();
    EXPECT_EQ(renderer_->artRasterised(), 1);
    EXPECT_EQ(renderer_->artLoaded(), 0);
    EXPECT_TRUE(drawnRight());
    renderer_->FinishArtWork();  // entries are written off the frame
    ASSERT_EQ(pngs().size(), 1u);
    const std::string entry = dir.File(pngs()[0]);

    start();  // a second start reads the entry back
    EXPECT_EQ(renderer_->artRasterised(), 0);
    EXPECT_EQ(renderer_->artLoaded(), 1);
    EXPECT_TRUE(drawnRight());

    struct Damage {
        const char* name;
        std::string bytes;
    };
    std::string real;
    {
        std::ifstream in(entry, std::ios::binary);
        real.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(real.size(), 64u);
    const Damage damages[] = {
        {"garbage", "not a picture at all"},
        {"cut short", real.substr(0, real.size() / 2)},
        {"empty", ""},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        {
            std::ofstream out(entry, std::ios::binary | std::ios::trunc);
            out << d.bytes;
        }
        start();
        EXPECT_EQ(renderer_->artRasterised(), 1) << "a damaged entry is never trusted";
        EXPECT_EQ(renderer_->artLoaded(), 0);
        EXPECT_TRUE(drawnRight());
        start();  // and it was written again, whole
        EXPECT_EQ(renderer_->artLoaded(), 1);
        EXPECT_TRUE(drawnRight());
    }

    // New art under the same id is a new entry, and the old one goes.
    art_["halves"] = std::string_view(
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">)"
        R"(<rect x="0" y="0" width="32" height="64" fill="#0000ff"/>)"
        R"(<rect x="32" y="0" width="32" height="64" fill="#ff0000"/></svg>)");
    start();
    EXPECT_EQ(renderer_->artRasterised(), 1);
    EXPECT_TRUE(IsBlue(AtWorld({-0.25f, 0, 0})));
    EXPECT_EQ(pngs().size(), 1u);
}

// A picture read back from the cache folder goes to its texture a band of
// rows at a time: the stripes from top to bottom, the see-through corner and
// the picture's edges all come back as they were first drawn.
TEST_F(SdlRenderTest, ArtReadBackInBandsLooksAsItDidWhenMade) {
    testing_support::TempDir dir;
    art_["stripes"] = std::string_view(
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">)"
        R"(<rect x="0" y="0" width="64" height="16" fill="#ff0000"/>)"
        R"(<rect x="0" y="16" width="64" height="16" fill="#00ff00"/>)"
        R"(<rect x="0" y="32" width="64" height="16" fill="#0000ff"/>)"
        R"(<rect x="0" y="48" width="40" height="16" fill="#ffff00"/></svg>)");
    std::vector<Uint32> first;
    for (int start = 0; start < 2; ++start) {
        TearDown();
        Open(320, 240, 0, dir.path());
        sprite_.texture = "stripes";
        sprite_.size = {9, 9};  // 216 pixels high: seven bands, the last a short one
        engine_->CreateObject("stripes")->AddComponent<engine::SpriteRenderer>()->sprite = &sprite_;
        engine_->Step(1.f / 60);
        EXPECT_EQ(renderer_->ArtSize("stripes").y, 216);
        renderer_->FinishArtWork();
        std::vector<Uint32> px(static_cast<Uint32*>(surface_->pixels),
                               static_cast<Uint32*>(surface_->pixels) + surface_->w * surface_->h);
        if (start == 0) {
            EXPECT_EQ(renderer_->artRasterised(), 1);
            first = std::move(px);
            continue;
        }
        EXPECT_EQ(renderer_->artLoaded(), 1) << "read back";
        EXPECT_EQ(renderer_->artRasterised(), 0);
        EXPECT_TRUE(px == first) << "the picture read back differs from the one made";
        EXPECT_TRUE(IsBlack(AtWorld({3, -3.5f, 0}))) << "the corner stays see-through";
        EXPECT_TRUE(Near(AtWorld({-3, -3.5f, 0}), {255, 255, 0})) << "the last band is there";
    }
}

// Entries are written off the frame; one that cannot be written is told on
// the frame loop's own log, once, and the art is drawn all the same.
TEST_F(SdlRenderTest, ACacheEntryThatCannotBeWrittenIsReportedAndTheArtStillDrawn) {
    testing_support::TempDir dir;
    { std::ofstream(dir.File("blocked")) << "a file where the folder should be"; }
    engine::LogCapture log;
    // The path runs through a plain file, so no folder can be made there.
    Open(320, 180, 0, dir.File("blocked") + "/art-cache");
    Halves({0, 0, 0}, 1);
    engine_->Step(1.f / 60);
    EXPECT_TRUE(IsRed(AtWorld({-0.25f, 0, 0})));
    EXPECT_TRUE(IsBlue(AtWorld({0.25f, 0, 0})));
    // The write fails in the background. Waiting here makes sure it has failed before the next
    // step, whose frame puts the report in the log.
    renderer_->FinishArtWork();
    engine_->Step(1.f / 60);
    EXPECT_EQ(log.CountContaining("cannot keep rasterised art"), 1) << log.All();
    TearDown();  // the renderer goes: nothing more to tell
    // The fixture calls TearDown again after the test and would free the same surface twice.
    surface_ = nullptr;
    EXPECT_EQ(log.CountContaining("cannot keep rasterised art"), 1) << log.All();
}

// Art under an opaque cover (the logo's black, a closed curtain) is made in
// the background; the frame the cover goes shows it as if made at once.
TEST_F(SdlRenderTest, ArtUnderAnOpaqueCoverIsMadeInTheBackgroundAndShownOnceUncovered) {
    struct CoverCase {
        const char* name;
        Vec2 size;  // layout units of a 720-high canvas
        float alpha;
        // True when the cover hides the whole screen. The 400 by 400 one is 100 pixels square here
        // and hides the 18-pixel sprite, yet the art is still made at once, as for a see-through
        // cover.
        bool covers;
        bool madeBeforeLifted;  // the background is done before the cover goes
    };
    const CoverCase cases[] = {
        {"opaque over the screen, lifted at once", {4000, 2000}, 1, true, false},
        {"opaque over the screen, lifted once made", {4000, 2000}, 1, true, true},
        {"opaque over part of the screen", {400, 400}, 1, false, false},
        {"see-through over the screen", {4000, 2000}, 0.9f, false, false},
    };
    for (const CoverCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        // A new folder for each case, so the art can't be loaded from an entry the case before
        // left there.
        testing_support::TempDir dir;
        Open(320, 180, 0, dir.path());
        Halves({0, 0, 0}, 1);
        auto* cover = UiRect(CanvasRoot(), {0, 0}, c.size)->AddComponent<engine::Image>();
        cover->color = {0, 0, 0, c.alpha};
        engine_->Step(1.f / 60);
        // A size of 0 means no raster is in use yet; 18 is one unit at 180 / 10 pixels.
        EXPECT_EQ(renderer_->ArtSize("halves").x, c.covers ? 0 : 18)
            << "made for this frame only when seen";
        if (c.covers) {
            EXPECT_TRUE(IsBlack(AtWorld({0.25f, 0, 0})));
            // Overdraw counts drawn pixels per screen pixel, so 1.0 is one full layer; a clear
            // under the cover would make it 2.
            EXPECT_NEAR(renderer_->overdraw(), 1.0, 0.01)
                << "only the cover is drawn, not even a clear";
        }
        if (c.madeBeforeLifted) {
            renderer_->FinishArtWork();
            // Finished background work is picked up by a frame, so it takes one more step before
            // ArtSize shows it.
            engine_->Step(1.f / 60);
            EXPECT_EQ(renderer_->ArtSize("halves").x, 18) << "taken while still covered";
            EXPECT_NEAR(renderer_->overdraw(), 1.0, 0.01) << "what is under the cover is not drawn";
            EXPECT_TRUE(IsBlack(AtWorld({-0.25f, 0, 0})));
        }
        // The object stays and just turns fully transparent. In the case lifted at once the art
        // may still be in the making, and this very frame must show it.
        cover->color.a = 0;
        engine_->Step(1.f / 60);
        EXPECT_TRUE(IsRed(AtWorld({-0.25f, 0, 0})));
        EXPECT_TRUE(IsBlue(AtWorld({0.25f, 0, 0})));
        EXPECT_EQ(renderer_->ArtSize("halves").x, 18);
        EXPECT_EQ(renderer_->artRasterised(), 1) << "made once, wherever it was made";
        renderer_->FinishArtWork();
        // Names() is not filtered for pictures here, so any other file left in the folder would
        // count too.
        EXPECT_EQ(dir.Names().size(), 1u) << "and kept once";
    }
}

TEST_F(SdlRenderTest, AGradientFillNeedsNoTextureAndAScreenItCoversIsNotCleared) {
    Open(200, 100);
    camera_->backgroundColor = Color(0, 1, 0);
    // With no texture named, the sprite is painted from its fill alone.
    sprite_.texture.clear();
    sprite_.size = {40, 10};  // exactly the view's height, wider than it
    // Stop 0 is the top edge and stop 1 the bottom.
    sprite_.fill = {{0, Color(1, 0, 0)}, {1, Color(0, 0, 1)}};
    engine::Object* o = engine_->CreateObject("sky");
    o->AddComponent<engine::SpriteRenderer>()->sprite = &sprite_;
    engine_->Step(1.f / 60);
    // The view is 10 units high at 10 pixels each, so y 99 is the top row and y 0 the bottom one.
    // Halfway, red and blue are both near 128.
    EXPECT_TRUE(Near(At({100, 99}), {255, 0, 0}, 12));
    EXPECT_TRUE(Near(At({100, 0}), {0, 0, 255}, 12));
    EXPECT_TRUE(Near(At({100, 50}), {128, 0, 128}, 12));
    // The sprite is 400 pixels wide on a screen of 200, and the 1.0 shows that what hangs over the
    // sides isn't counted.
    EXPECT_NEAR(renderer_->overdraw(), 1.0, 0.02) << "the clear is skipped under an opaque sky";

    sprite_.fill[1].color.a = 0.5f;  // see-through: the clear colour must show again
    engine_->Step(1.f / 60);
    Rgb bottom = At({100, 0});
    // The lower end is half blue over the green clear, so green comes to about 128. The clear and
    // the sprite then make two full layers.
    EXPECT_GT(bottom.g, 80);
    EXPECT_NEAR(renderer_->overdraw(), 2.0, 0.02);
}
}  // namespace

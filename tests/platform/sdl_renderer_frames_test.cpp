// Frames drawn into the SDL renderer's target texture through OpenGL on
// SDL's offscreen driver: whole, leaving out what opaque art hides, and only
// where they changed.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

#include "content/art.h"
#include "content/scenes.h"
#include "engine/engine.h"
#include "gameplay/AutoPlayer.h"
#include "platform/headless/headless.h"
#include "platform/sdl/sdl_renderer.h"
#include "support/temp_dir.h"

using engine::Color;
using engine::Vec2;
using engine::Vec3;

// ---- drawing only what changed -----------------------------------------------------

namespace {

// An OpenGL renderer on SDL's offscreen video driver: no display needed.
struct GlTarget {
    SDL_Window* window = nullptr;
    std::unique_ptr<sdl::Renderer> renderer;

    GlTarget(int w, int h, bool damage, sdl::ArtLookup art = {}, bool skipHidden = true) {
        window = SDL_CreateWindow("damage", 0, 0, w, h, SDL_WINDOW_HIDDEN);
        SDL_Renderer* r =
            window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
        if (!r) return;
        sdl::RendererOptions o;
        o.damage = damage;
        o.skipHidden = skipHidden;
        o.art = std::move(art);
        renderer = std::make_unique<sdl::Renderer>(r, o);
    }
    ~GlTarget() {
        renderer.reset();
        if (window) SDL_DestroyWindow(window);
    }
    std::vector<Uint32> Pixels() const {
        SDL_Point s = renderer->OutputSize();
        std::vector<Uint32> px(size_t(s.x) * size_t(s.y));
        renderer->ReadPixels(nullptr, SDL_PIXELFORMAT_ARGB8888, px.data(), s.x * 4);
        return px;
    }
};

std::string DiffBox(const std::vector<Uint32>& a, const std::vector<Uint32>& b, int w) {
    int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1, n = 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) {
            int x = int(i) % w, y = int(i) / w;
            x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            ++n;
        }
    return " DIFF " + std::to_string(n) + " in " + std::to_string(x0) + "," + std::to_string(y0) +
           " .. " + std::to_string(x1) + "," + std::to_string(y1);
}

}  // namespace

namespace {

// What drawing a scene three ways showed, frame by frame.
struct ThreeWays {
    std::vector<double> shadedAll, shadedSeen;  // screens shaded by each frame
    long long partialFrames = 0;
    int straight = 0;  // frames drawn straight to the window
};

// Plays a real scene, drawn three times a frame: whole and everything, whole
// but leaving out what opaque art hides, and only where it changed into the
// renderer's target texture, which keeps the frame before (frames that change
// nearly everywhere go straight to the window; the references take the same
// way each frame). Every frame must come out the same. `before` runs before
// each frame's step: the test's taps.
ThreeWays DrawThreeWays(const std::string& scene, int frames, bool autoplay,
                        const std::function<void(headless::Handles&, int)>& before = {}) {
    ThreeWays out;
    // Mesa's software rasteriser rounds its fast path for whole rectangles a
    // level apart from its general one, and a clip decides which it takes: a
    // few pixels on a box's edge would differ by 1/255. Off, every pixel must match.
    setenv("LP_PERF", "no_linear", 1);
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        ADD_FAILURE() << SDL_GetError();
        return out;
    }
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    content::RegisterArt();
    const int w = 480, h = 270;
    {
        GlTarget whole(w, h, false, {}, false), seen(w, h, false);
        auto partial = std::make_unique<GlTarget>(w, h, true);
        if (!whole.renderer || !seen.renderer || !partial->renderer) {
            ADD_FAILURE() << "no OpenGL renderer offscreen: " << SDL_GetError();
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            return out;
        }
        sdl::Renderer* r = partial->renderer.get();
        headless::Handles handles{};
        engine::Platform p = headless::MakePlatform(&handles);
        p.renderer = std::move(partial->renderer);
        engine::Engine e(std::move(p));
        e.random().Seed(7);
        content::RegisterScenes(e);
        if (autoplay) {
            engine::Object* player = e.CreateObject("AutoPlayer");
            player->AddComponent<AutoPlayer>();
            e.DontDestroyOnLoad(player);
        }
        EXPECT_TRUE(e.LoadSceneNow(scene));
        int differing = 0;
        for (int i = 0; i < frames && differing < 3; ++i) {
            if (before) before(handles, i);
            e.Step(1.f / 60);
            const bool inTarget = r->lastFrameInTarget();
            out.straight += !inTarget;
            whole.renderer->DrawNextFrame(inTarget);
            seen.renderer->DrawNextFrame(inTarget);
            whole.renderer->Render(e.drawList());
            seen.renderer->Render(e.drawList());
            out.shadedAll.push_back(whole.renderer->overdraw());
            out.shadedSeen.push_back(seen.renderer->overdraw());
            std::vector<Uint32> a = whole.Pixels();
            std::vector<Uint32> b(a.size());
            r->ReadPixels(nullptr, SDL_PIXELFORMAT_ARGB8888, b.data(), w * 4);
            for (auto [name, px] :
                 {std::pair{"drawn in part", b}, {"drawn where seen", seen.Pixels()}}) {
                auto d = std::mismatch(a.begin(), a.end(), px.begin());
                if (d.first == a.end()) continue;
                ++differing;
                long at = long(d.first - a.begin());
                ADD_FAILURE() << scene << " frame " << i << " " << name << " differs first at "
                              << at % w << "," << at / w << std::hex << ": " << *d.first
                              << " drawn whole, " << *d.second << " here" << DiffBox(a, px, w);
            }
        }
        out.partialFrames = r->partialFrames();
        e.platform().renderer.reset();
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return out;
}

double Sum(const std::vector<double>& v, size_t from = 0, size_t to = SIZE_MAX) {
    double s = 0;
    for (size_t i = from; i < std::min(to, v.size()); ++i) s += v[i];
    return s;
}

}  // namespace

// Through birds, shots, popups, counters, the dog and a wave's camera move.
TEST(SdlDamage, APlayDrawnOnlyWhereItChangedOrSeenLooksTheSameAsDrawnWhole) {
    const int frames = 1100;  // past the first wave's end and the camera's move
    const ThreeWays t = DrawThreeWays("Game", frames, true);
    ASSERT_EQ(t.shadedAll.size(), size_t(frames));
    EXPECT_LT(Sum(t.shadedSeen), Sum(t.shadedAll) * 0.8)
        << "the sky and hills under the ground are left out";
    EXPECT_GT(t.partialFrames, frames / 2) << "most frames are drawn in part";
    EXPECT_LT(t.partialFrames, frames - 10) << "the camera's move is drawn whole";
    EXPECT_GT(t.straight, 10) << "and straight to the window";
    EXPECT_LT(t.straight, frames / 4) << "runs drawn in part go through the target";
}

// The menu's house ad is a card over most of the screen: the buttons, icons
// and texts wholly under it are left out, and the frames still match, while
// it grows in, stays and shrinks away.
TEST(SdlDamage, AHouseAdOverTheMenuHidesWhatIsUnderItAndTheFramesStillMatch) {
    const int open = 60, close = 60 * 8 + 40, frames = close + 80;
    const ThreeWays t = DrawThreeWays("Menu", frames, false, [&](headless::Handles& h, int frame) {
        engine::Engine& e = *engine::Engine::Current();
        auto centre = [&](const char* name) {
            engine::Object* o = e.Find(name);
            EXPECT_NE(o, nullptr) << name;
            return o ? engine::ScreenRectOf(*o->GetComponent<engine::RectTransform>()).Center()
                     : engine::Vec2{};
        };
        if (frame == open) h.input->Tap(centre("MoreFromUsButton"));
        if (frame == close) h.input->Tap(centre("AdCloseButton"));
    });
    ASSERT_EQ(t.shadedAll.size(), size_t(frames));
    // Before the ad, what the world hides; with it up, the menu under it too.
    auto left = [&](size_t from, size_t to) {
        return (Sum(t.shadedAll, from, to) - Sum(t.shadedSeen, from, to)) / double(to - from);
    };
    const double before = left(open - 20, open), up = left(open + 60, close - 10);
    EXPECT_GT(up, before + 0.5) << "half a screen more is left out under the ad";
    EXPECT_GT(t.partialFrames, frames / 2);
}

// SDL's software renderer clips scaled blits a pixel apart from unclipped
// ones: it is always drawn whole.
TEST(SdlDamage, ASoftwareSurfaceIsAlwaysDrawnWhole) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(surface, nullptr);
    {
        sdl::Renderer r(SDL_CreateSoftwareRenderer(surface));
        engine::DrawList list;
        for (int i = 0; i < 5; ++i) r.Render(list);
        EXPECT_EQ(r.partialFrames(), 0);
    }
    SDL_FreeSurface(surface);
}

namespace {

// A white block on a plain background, drawn through OpenGL on the offscreen
// driver by a renderer that draws only what changed.
class GlBlockTest : public testing::Test {
  protected:
    void SetUp() override {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
        GlTarget target(160, 90, true);
        ASSERT_TRUE(target.renderer) << SDL_GetError();
        renderer_ = target.renderer.get();
        engine::Platform p = headless::MakePlatform();
        p.renderer = std::move(target.renderer);
        window_ = std::exchange(target.window, nullptr);
        engine_ = std::make_unique<engine::Engine>(std::move(p));
        camera_ = engine_->CreateObject("MainCamera")->AddComponent<engine::Camera>();
        camera_->backgroundColor = Color::Black();
        block_.fill = {{0, Color::White()}, {1, Color::White()}};
        block_.size = {4, 4};
        blockRenderer_ = engine_->CreateObject("block")->AddComponent<engine::SpriteRenderer>();
        blockRenderer_->sprite = &block_;
    }
    void TearDown() override {
        engine_.reset();
        if (window_) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    // A pixel of the screenshot of the next frame (origin top-left).
    Uint32 ShotPixel(testing_support::TempDir& dir, const std::string& name, int x, int y) {
        const std::string path = (std::filesystem::path(dir.path()) / (name + ".png")).string();
        renderer_->CaptureNext(path);
        engine_->Step(1.f / 60);
        SDL_Surface* png = IMG_Load(path.c_str());
        if (!png) return 0xdeadbeef;
        SDL_Surface* argb = SDL_ConvertSurfaceFormat(png, SDL_PIXELFORMAT_ARGB8888, 0);
        Uint32 px = static_cast<Uint32*>(argb->pixels)[y * (argb->pitch / 4) + x];
        SDL_FreeSurface(argb);
        SDL_FreeSurface(png);
        return px & 0xffffff;
    }
    // Steps until frames are drawn in part; their count then.
    long long Settle(int frames) {
        for (int i = 0; i < frames; ++i) engine_->Step(1.f / 60);
        return renderer_->partialFrames();
    }

    SDL_Window* window_ = nullptr;
    sdl::Renderer* renderer_ = nullptr;
    std::unique_ptr<engine::Engine> engine_;
    engine::Camera* camera_ = nullptr;
    engine::Sprite block_;
    engine::SpriteRenderer* blockRenderer_ = nullptr;
};

}  // namespace

// A change of tint alone is drawn again: nothing moved, yet it looks new.
TEST_F(GlBlockTest, AChangeOfTintAloneIsDrawnAgain) {
    auto centre = [&] {
        Uint32 px = 0;
        SDL_Rect one{80, 45, 1, 1};
        renderer_->ReadPixels(&one, SDL_PIXELFORMAT_ARGB8888, &px, 4);
        return px & 0xffffff;
    };
    const long long before = Settle(4);
    ASSERT_GT(before, 0) << "the target texture is kept: frames are drawn in part";
    blockRenderer_->color = Color(1, 0, 0);
    engine_->Step(1.f / 60);
    EXPECT_EQ(centre(), 0xff0000u);
    blockRenderer_->color = Color(0, 0, 1);
    engine_->Step(1.f / 60);
    EXPECT_EQ(centre(), 0x0000ffu);
    EXPECT_EQ(renderer_->partialFrames(), before + 2);
}

// A screenshot of a frame drawn in part shows the whole frame: the corner
// as drawn, also after something came over it and went.
TEST_F(GlBlockTest, AScreenshotOfAFrameDrawnInPartShowsTheWholeFrame) {
    testing_support::TempDir tmp;
    camera_->backgroundColor = Color(0, 0.5f, 0);
    block_.size = {2, 2};
    const long long before = Settle(5);
    ASSERT_GT(before, 0) << "the target texture is kept: frames are drawn in part";
    EXPECT_EQ(ShotPixel(tmp, "still", 159, 89), 0x008000u);
    blockRenderer_->gameObject().setPosition({8.5f, -4.5f, 0});  // over the corner
    engine_->Step(1.f / 60);
    EXPECT_EQ(ShotPixel(tmp, "covered", 159, 89), 0xffffffu);
    blockRenderer_->gameObject().setPosition({0, 0, 0});
    engine_->Step(1.f / 60);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ShotPixel(tmp, "uncovered" + std::to_string(i), 159, 89), 0x008000u);
    EXPECT_GT(renderer_->partialFrames(), before + 5) << "all of it drawn in part";
}

// What the window's back buffer holds after a present is undefined: a frame
// drawn in part must not start from it. Here the buffer is scribbled on
// between frames, away from the corner and the block; the next frame, drawn
// in part, still shows the background there.
TEST_F(GlBlockTest, AFrameDrawnInPartDoesNotStartFromTheBackBuffer) {
    testing_support::TempDir tmp;
    camera_->backgroundColor = Color(0, 0.5f, 0);
    const long long before = Settle(5);
    ASSERT_GT(before, 0);
    ASSERT_TRUE(renderer_->drawsToTarget());
    SDL_SetRenderDrawColor(renderer_->sdl(), 255, 0, 255, 255);
    const SDL_Rect scribble{4, 4, 30, 30};
    SDL_RenderFillRect(renderer_->sdl(), &scribble);
    blockRenderer_->color = Color(1, 0, 0);  // something changes: a frame drawn in part
    EXPECT_EQ(ShotPixel(tmp, "after", 10, 10), 0x008000u) << "the scribble shows through";
    EXPECT_EQ(ShotPixel(tmp, "block", 80, 45), 0xff0000u);
    EXPECT_EQ(renderer_->partialFrames(), before + 2);
}

// A lost target (a reset GPU device, a driver's reset of its targets) takes
// the kept frame with it: the next frame is drawn whole.
TEST_F(GlBlockTest, ALostTargetIsDrawnWholeAgain) {
    const long long before = Settle(5);
    ASSERT_GT(before, 0);
    SDL_Event reset{};
    reset.type = SDL_RENDER_TARGETS_RESET;
    SDL_PushEvent(&reset);
    blockRenderer_->color = Color(0, 0, 1);
    engine_->Step(1.f / 60);
    EXPECT_EQ(renderer_->partialFrames(), before) << "drawn whole";
    blockRenderer_->color = Color(0, 1, 0);
    engine_->Step(1.f / 60);
    EXPECT_EQ(renderer_->partialFrames(), before + 1) << "then in part again";
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

// Frames that change nearly everywhere (a camera panning every frame) go
// straight to the window, with no copy of a target texture, which is let go
// after a while; once the view stands still, frames are drawn in part again.
TEST_F(GlBlockTest, APanningViewGoesStraightToTheWindowAndAStillOneIsKept) {
    camera_->backgroundColor = Color(0, 0.5f, 0);
    engine::Sprite sky;
    sky.fill = {{0, Color(0, 0, 1)}, {1, Color(0, 1, 1)}};
    sky.size = {40, 20};
    auto* back = engine_->CreateObject("sky")->AddComponent<engine::SpriteRenderer>();
    back->sprite = &sky;
    back->sortingOrder = -1;
    const long long before = Settle(5);
    ASSERT_GT(before, 0);
    ASSERT_TRUE(renderer_->lastFrameInTarget());
    int straight = 0;
    for (int i = 0; i < 200; ++i) {
        camera_->gameObject().setPosition({float(i % 7) * 0.3f, 0, 0});
        engine_->Step(1.f / 60);
        straight += !renderer_->lastFrameInTarget();
    }
    EXPECT_GE(straight, 198) << "a frame or two to find the run is over";
    EXPECT_FALSE(renderer_->drawsToTarget()) << "the target is let go";
    const long long panned = renderer_->partialFrames();
    EXPECT_LE(panned, before + 1);
    const long long still = Settle(5);
    EXPECT_GT(still, panned) << "drawn in part again";
    EXPECT_TRUE(renderer_->lastFrameInTarget());
    Uint32 px = 0;
    SDL_Rect one{80, 45, 1, 1};
    renderer_->ReadPixels(&one, SDL_PIXELFORMAT_ARGB8888, &px, 4);
    EXPECT_EQ(px & 0xffffff, 0xffffffu) << "the block, from the kept frame";
}

// A see-through picture is drawn only where it holds paint: two patches of
// paint show whole and in place, and a picture with none draws nothing.
TEST(SdlDamage, OnlyThePaintedPartOfAPictureIsDrawnAndAllOfItShows) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    const std::map<std::string, std::string_view> art{
        {"corners",
         R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">)"
         R"(<rect x="4" y="4" width="8" height="8" fill="#ff0000"/>)"
         R"(<rect x="40" y="44" width="8" height="8" fill="#0000ff"/></svg>)"},
        {"nothing",
         R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64"/>)"}};
    {
        GlTarget target(160, 160, false, [&](const std::string& id) -> const std::string_view* {
            auto it = art.find(id);
            return it == art.end() ? nullptr : &it->second;
        });
        ASSERT_TRUE(target.renderer) << SDL_GetError();
        sdl::Renderer* r = target.renderer.get();
        engine::Platform p = headless::MakePlatform();
        p.renderer = std::move(target.renderer);
        engine::Engine e(std::move(p));
        auto* cam = e.CreateObject("MainCamera")->AddComponent<engine::Camera>();
        cam->backgroundColor = Color(0, 1, 0);
        cam->orthographicSize = 2;  // 40 pixels a unit
        engine::Sprite corners, nothing;
        corners.texture = "corners";
        corners.size = {2, 2};  // 80 x 80 pixels, (40, 40) to (120, 120)
        nothing.texture = "nothing";
        nothing.size = {4, 4};
        e.CreateObject("nothing")->AddComponent<engine::SpriteRenderer>()->sprite = &nothing;
        e.CreateObject("corners")->AddComponent<engine::SpriteRenderer>()->sprite = &corners;
        e.Step(1.f / 60);
        auto at = [&](int x, int y) {
            Uint32 px = 0;
            SDL_Rect one{x, y, 1, 1};
            r->ReadPixels(&one, SDL_PIXELFORMAT_ARGB8888, &px, 4);
            return px & 0xffffff;
        };
        // 1.25 pixels a texel from (40, 40): red over texels 4..12, blue over
        // 40..48 across and 44..52 down.
        EXPECT_EQ(at(46, 46), 0xff0000u) << "top-left paint";
        EXPECT_EQ(at(54, 54), 0xff0000u);
        EXPECT_EQ(at(91, 96), 0x0000ffu) << "lower-right paint";
        EXPECT_EQ(at(99, 104), 0x0000ffu);
        for (auto [x, y] :
             {std::pair{70, 70}, {42, 42}, {115, 115}, {100, 50}, {50, 100}, {10, 150}})
            EXPECT_EQ(at(x, y), 0x00ff00u) << "see-through at " << x << "," << y;
        EXPECT_LT(r->overdraw(), 1.0 + 80.0 * 80.0 / (160 * 160) + 0.01)
            << "the empty picture is not drawn";
        e.platform().renderer.reset();
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

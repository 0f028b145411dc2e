// The Game scene as built for players: its named objects and references are in
// place, and the landscape keeps covering the view through twenty waves of
// camera pans with a bounded number of tiles.
#include <SDL.h>
#include <gtest/gtest.h>

#include "content/art.h"
#include "content/scenes.h"
#include "displays/GameHUD.h"
#include "effects/Background.h"
#include "gameplay/AutoPlayer.h"
#include "gameplay/Bird.h"
#include "gameplay/BirdsManager.h"
#include "gameplay/Dog.h"
#include "gameplay/GM_Game.h"
#include "gameplay/ShotsManager.h"
#include "model/GamePrefs.h"
#include "platform/sdl/sdl_renderer.h"
#include "support/harness.h"

namespace {

using engine::Object;

// Loads the Game scene on an engine that the tests step by hand, then reads live objects, sprite
// bounds and draw items. Load comes before any use of gm, the way in to the birds, shots and HUD;
// a test that needs a certain window or screen size sets it before Load. The dog cases run the
// same fixture over a table of window shapes and compare boxes in world units. The counter test
// stands apart: it builds its own engine over a software surface and judges the pixels.
class GameSceneTest : public testing_support::EngineTest {
  protected:
    // Art and scenes are registered before the load that needs them, and the mode and difficulty
    // are set first so the scene starts under them. Returns void because ASSERT_TRUE leaves the
    // function with a bare return.
    void Load(GameMode mode) {
        content::RegisterArt();
        content::RegisterScenes(engine());
        GamePrefs::SetGameMode(mode);
        GamePrefs::SetDiffcult(DifficultMode::NORMAL);
        ASSERT_TRUE(engine().LoadSceneNow("Game"));
        gm = engine().Find("_GM")->GetComponent<GM_Game>();
    }
    // Tiles of one repeated row that are live now.
    int CountTiles(const std::string& row) {
        // Counts direct children only; a row that is not in the scene counts as zero.
        Object* root = engine().Find(row);
        return root ? int(root->children().size()) : 0;
    }
    // Does the row cover the camera's view from edge to edge?
    bool Covers(const std::string& row) {
        Object* root = engine().Find(row);
        engine::Rect view = engine().mainCamera()->ViewRect();
        // Starts inside out, so the first tile sets both ends. A row with no tiles keeps left at
        // 1e9 and is reported as not covering.
        float left = 1e9f, right = -1e9f;
        for (Object* t : root->children()) {
            engine::Rect b = t->GetComponent<engine::SpriteRenderer>()->bounds();
            left = std::min(left, b.x);
            right = std::max(right, b.x + b.w);
        }
        // Compares the outer ends of the row; the joins between tiles play no part.
        return left <= view.x && right >= view.x + view.w;
    }
    // Null until Load has run; the object belongs to the scene.
    GM_Game* gm = nullptr;
};

TEST_F(GameSceneTest, EveryNamedObjectAndReferenceTheComponentsLookForIsThere) {
    Load(GameMode::WAVES);
    for (const char* name : {"_GM", "MainCamera", "SoundsManager", "MusicManager"})
        EXPECT_NE(engine().Find(name), nullptr) << name;
    // Fatal, unlike the checks around it, because bm is dereferenced below.
    ASSERT_TRUE(gm->bm);
    EXPECT_TRUE(gm->sm && gm->camera && gm->scoresManager && gm->loadingScene && gm->gameHud &&
                gm->gameOverHUD && gm->endWaveHUD && gm->pauseHud && gm->sudLock);
    EXPECT_EQ(gm->clouds.size(), 6u);
    BirdsManager& bm = *gm->bm;
    EXPECT_TRUE(bm.shotsManager && bm.dog && bm.camera && bm.actorLayer && bm.bird0 && bm.bird1 &&
                bm.bird2 && bm.bird3 && bm.bird4);
    // The first and last kinds stand for the five.
    for (auto* b : {bm.bird0.get(), bm.bird4.get()}) {
        EXPECT_EQ(b->gameObject().tag(), "Bird");
        EXPECT_NE(b->gameObject().GetComponent<engine::CircleCollider2D>(), nullptr);
        EXPECT_NE(b->gameObject().GetComponent<engine::SpriteRenderer>()->sprite, nullptr);
    }
    EXPECT_GT(bm.bird4->points, bm.bird0->points) << "the rare bird is the prize";
    // Searched last, so that messages logged while the scene was built are included.
    EXPECT_EQ(log.CountContaining("no sprite named"), 0) << log.All();
}

TEST_F(GameSceneTest, TheWidestViewIsCoveredFromTheFirstFrame) {
    // The biggest screen-size setting on a long phone held sideways.
    h.renderer->Resize(2340, 1080);
    // Window and screen size are both in place before the load, so the first step already has to
    // fill the widest view.
    GamePrefs::SetScreenSize(ScreenSize::BIG);
    Load(GameMode::WAVES);
    Step();
    // Shows that the size setting reached the camera; without it the coverage below might be that
    // of a narrower view.
    EXPECT_EQ(engine().mainCamera()->orthographicSize, 7.f);
    for (const char* row : {"Ground", "FrontGrass", "NearHills", "FarHills"})
        EXPECT_TRUE(Covers(row)) << row;
}

TEST_F(GameSceneTest, ATapOnABirdHitsItAndATapBesideItDoesNot) {
    Load(GameMode::BBIRDS_100);
    // Waits up to 900 steps for three live birds, then 30 more before one is picked.
    ASSERT_TRUE(StepUntil([&] { return gm->bm->AliveCount() >= 3; }, 60 * 15));
    Step(30);
    Bird* target = nullptr;
    // Slots can be empty, hence the null check; the last bird not yet hit wins.
    for (auto& b : gm->bm->birds)
        if (b && !b->isHit) target = b.get();
    ASSERT_NE(target, nullptr);
    engine::Vec3 p = target->gameObject().position();
    // Well beside the bird's body: nothing.
    int scoreBefore = gm->bm->score;
    // The miss is 2.5 units off on both axes, about 3.5 in all, and comes before the hit so that
    // the target is still unhit. No step runs between reading p and either shot, so the bird is
    // still at p.
    gm->bm->shotsManager->ShootAtScreen(
        engine().mainCamera()->WorldToScreenPoint(p + engine::Vec3{2.5f, 2.5f, 0}));
    EXPECT_EQ(gm->bm->score, scoreBefore);
    gm->bm->shotsManager->ShootAtScreen(engine().mainCamera()->WorldToScreenPoint(p));
    EXPECT_TRUE(target->isHit);
    EXPECT_GT(gm->bm->score, scoreBefore);
}

TEST_F(GameSceneTest, LandscapeCoversTheViewThroughTwentyWavesWithBoundedTiles) {
    Load(GameMode::WAVES);
    Object* apObj = engine().CreateObject("AutoPlayer");
    auto* ap = apObj->AddComponent<AutoPlayer>();
    ap->accuracy = 1;
    // Equal limits leave no spread in the reaction time.
    ap->minReaction = ap->maxReaction = 0.02f;  // a perfect, tireless player
    ap->summaryPause = 0.1f;
    int maxGround = 0, maxHills = 0;
    bool covered = true;
    // Stops after wave 20, at the end of the game, or after 90,000 steps, which is 25 minutes at
    // 60 a second, so a stuck game cannot hang the test.
    for (int frame = 0; frame < 60 * 60 * 25 && !gm->isGameEnd && gm->bm->wave <= 20; ++frame) {
        Step();
        // Tiles are counted on every frame to catch a short peak, while coverage is sampled on
        // every 30th. Once covered is false it stays false.
        maxGround = std::max(maxGround, CountTiles("Ground"));
        maxHills = std::max(maxHills, CountTiles("NearHills"));
        if (frame % 30 == 0)
            covered = covered && Covers("Ground") && Covers("FrontGrass") && Covers("NearHills") &&
                      Covers("FarHills");
    }
    // The loop has other ways to end, so this tells a full run from one cut short.
    EXPECT_GT(gm->bm->wave, 20) << "the perfect player reached wave " << gm->bm->wave;
    // Coverage means little unless the camera really travelled.
    EXPECT_GT(engine().mainCamera()->gameObject().position().x, 75.f);
    EXPECT_TRUE(covered);
    // Twenty waves pan 80 units; 8-unit ground tiles behind the camera go.
    EXPECT_LE(maxGround, 20);
    EXPECT_LE(maxHills, 14);
}

TEST_F(GameSceneTest, TheLandscapeGoesOnWhereverTheCameraGoes) {
    Load(GameMode::WAVES);
    Step();
    Object* cam = &engine().mainCamera()->gameObject();
    // Far past where the scenery was first laid out, at a pan's pace.
    int maxItems = 0;
    // A quarter unit a step gives the scenery an update all along the way, instead of one jump to
    // the end.
    while (cam->position().x < 400) {
        cam->Translate({0.25f, 0, 0});
        Step();
        maxItems = std::max(maxItems, int(engine().Find("Trees")->children().size() +
                                          engine().Find("Bushes")->children().size()));
    }
    Step(5);
    for (const char* row : {"Ground", "FrontGrass", "NearHills", "FarHills"})
        EXPECT_TRUE(Covers(row)) << row;
    const engine::Rect view = engine().mainCamera()->ViewRect();
    for (const char* row : {"Trees", "Bushes"}) {
        SCOPED_TRACE(row);
        int inView = 0;
        // Goes by the item's position, not its bounds, so one that merely pokes into the view is
        // not counted.
        for (Object* item : engine().Find(row)->children())
            if (item->position().x > view.x && item->position().x < view.x + view.w) ++inView;
        EXPECT_GE(inView, 2) << "the row still lines the road";
    }
    EXPECT_LE(maxItems, 150) << "items left far behind go";
}

TEST_F(GameSceneTest, ABonusPopupPlaysOutWhenTheHudHidesAndNeverComesBack) {
    Load(GameMode::WAVES);
    Step();
    ShotsManager& shots = *gm->bm->shotsManager;
    // As the wave's last double hit makes it.
    engine::Ref<Object> popup =
        engine().Clone(*shots.bonusHit2, {1, 1, 0}, 0.f, shots.gameHud.get());
    Step(3);
    // Three steps into its life the popup loses the HUD it was cloned under, so it has to finish
    // while that is inactive.
    gm->EndWave();
    ASSERT_TRUE(StepUntil([&] { return !gm->gameHud->gameObject().activeSelf(); }, 60))
        << "the HUD is hidden";
    EXPECT_TRUE(StepUntil([&] { return popup.gone(); }, 60))
        << "the popup finished on its own clock";
    // A popup that had only been hidden would still be found here.
    gm->NextWave();
    Step(30);
    EXPECT_TRUE(popup.gone());
}

// ---- the dog's catch beside the end-of-wave summary ----

struct CatchCase {
    // Window size as handed to the renderer's Resize.
    int w, h;
    ScreenSize size;
    float dogOffset;  // from the camera, where the dog leapt into the grass
};

// WithParamInterface adds only the parameter; TestWithParam would bring in a second Test base
// beside the one from GameSceneTest.
class DogCatchTest : public GameSceneTest, public ::testing::WithParamInterface<CatchCase> {};

// A draw item's quad in world units.
engine::Rect WorldRect(const engine::DrawItem& it) {
    // Maps all four corners and takes the box around them, so a turned quad is measured too. With
    // local {0, 0, 2, 1}, a = d = 0, b = 1, c = -1 and no offset, the corners span x -1..0 and y
    // 0..2, giving {-1, 0, 1, 2}.
    const engine::Rect& l = it.local;
    float xs[2] = {l.x, l.x + l.w}, ys[2] = {l.y, l.y + l.h};
    float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
    for (float x : xs)
        for (float y : ys) {
            const float wx = it.a * x + it.c * y + it.tx, wy = it.b * x + it.d * y + it.ty;
            x0 = std::min(x0, wx), x1 = std::max(x1, wx), y0 = std::min(y0, wy),
            y1 = std::max(y1, wy);
        }
    return {x0, y0, x1 - x0, y1 - y0};
}

// Strict comparisons: boxes that only touch do not overlap, such as one ending at x = 2 and one
// starting there.
bool Overlap(const engine::Rect& a, const engine::Rect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

TEST_P(DogCatchTest, TheDogAndItsCatchAreInFullViewBesideTheCard) {
    const CatchCase& c = GetParam();
    h.renderer->Resize(c.w, c.h);
    GamePrefs::SetScreenSize(c.size);
    Load(GameMode::WAVES);
    // Past the walk-in: the dog has leapt into the grass.
    Step();
    // One long step takes most of the time and 90 ordinary ones play out the rest.
    Step(1, 9.98f);
    Step(90);
    Object* cam = &engine().mainCamera()->gameObject();
    Dog* dog = engine().Find("Dog")->GetComponent<Dog>();
    // Only x is changed; the height stays where the leap left it.
    dog->gameObject().setPosition(
        {cam->position().x + c.dogOffset, dog->gameObject().position().y, 0});
    // The game and the dog are each told that the wave is over, then get 60 steps to bring up the
    // card and the catch.
    gm->EndWave();
    dog->EndWave();
    Step(60);

    const engine::Rect view = engine().mainCamera()->ViewRect();
    const engine::Rect dogBox = dog->gameObject().GetComponent<engine::SpriteRenderer>()->bounds();
    EXPECT_GE(dogBox.x, view.x) << "inside the left edge";
    EXPECT_LE(dogBox.x + dogBox.w, view.x + view.w) << "inside the right edge";
    EXPECT_GE(dogBox.y, view.y);
    EXPECT_LE(dogBox.y + dogBox.h, view.y + view.h);

    const engine::Image* card = engine().Find("EndWavePanel Card")->GetComponent<engine::Image>();
    bool found = false;
    // Items are matched to the card by pointer, and the loop runs on so that each item it drew is
    // tested. Without found, a card that was not drawn would pass with nothing compared.
    for (const engine::DrawItem& it : engine().drawList().ui) {
        if (it.image != card) continue;
        found = true;
        const engine::Rect cardBox = WorldRect(it);
        EXPECT_FALSE(Overlap(cardBox, dogBox))
            << "card y " << cardBox.y << ".." << cardBox.y + cardBox.h << ", dog y " << dogBox.y
            << ".." << dogBox.y + dogBox.h;
    }
    EXPECT_TRUE(found) << "the summary is up";
}

std::vector<CatchCase> CatchCases() {
    std::vector<CatchCase> out;
    // Five shapes, three sizes and three offsets make 45 cases. The first pair is spelled out
    // because it fixes the type for the bare braces after it.
    for (auto [w, h] : {std::pair{1280, 720}, {1024, 768}, {800, 800}, {2560, 1080}, {1280, 1024}})
        for (ScreenSize s : {ScreenSize::SMALL, ScreenSize::MEDIUM, ScreenSize::BIG})
            for (float x : {-6.f, 0.f, 5.f}) out.push_back({w, h, s, x});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Shapes, DogCatchTest, ::testing::ValuesIn(CatchCases()),
                         [](const auto& info) {
                             // Test names allow no minus sign, so -6 becomes "m6" and the name
                             // ends in "_dogm6". The cast drops fractions, so offsets of 5.2 and
                             // 5.7 would clash as "dog5".
                             const CatchCase& c = info.param;
                             return std::to_string(c.w) + "x" + std::to_string(c.h) + "_size" +
                                    std::to_string(int(c.size)) + "_dog" +
                                    (c.dogOffset < 0 ? "m" : "") +
                                    std::to_string(int(std::fabs(c.dogOffset)));
                         });

// The HUD's counters drawn by the real renderer into a software surface, over
// a white cloud: the text must stand out from white on every side.
class CounterOverCloudTest : public ::testing::Test {
  protected:
    static constexpr int kW = 640, kH = 360;

    void SetUp() override {
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_NE(surface_, nullptr);
        SDL_Renderer* r = SDL_CreateSoftwareRenderer(surface_);
        ASSERT_NE(r, nullptr);
        // A headless platform with just its renderer replaced by one that draws into surface_.
        engine::Platform p = headless::MakePlatform(&h_);
        p.renderer = std::make_unique<sdl::Renderer>(r, sdl::RendererOptions{});
        engine_ = std::make_unique<engine::Engine>(std::move(p));
        content::RegisterArt();
        content::RegisterScenes(*engine_);
        ASSERT_TRUE(engine_->LoadSceneNow("Game"));
        engine_->Step(1.f / 60.f);
        // Nothing of the world but a plain backdrop; the HUD alone on top.
        for (Object* o : std::vector<Object*>(engine_->roots()))
            if (o->name() != "MainCamera" && o->name() != "Canvas") o->SetActive(false);
        for (Object* o : engine_->Find("Canvas")->children())
            if (o->name() != "GameHUD") o->SetActive(false);
        label_ = engine_->Find("LeftLab")->GetComponent<engine::Label>();
        label_->text = "7 / 10";
    }
    void TearDown() override {
        // The engine goes first because its renderer draws into the surface. TearDown also runs
        // after a failed SetUp, hence the null check.
        engine_.reset();
        if (surface_) SDL_FreeSurface(surface_);
    }

    // Brightness of every pixel after a frame over this backdrop.
    std::vector<int> Frame(engine::Color backdrop) {
        engine_->mainCamera()->backgroundColor = backdrop;
        engine_->Step(1.f / 60.f);
        std::vector<int> out(size_t(kW * kH));
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                // The pitch is in bytes and may include padding, so the row stride is pitch / 4
                // pixels, not kW.
                Uint32 px = static_cast<Uint32*>(surface_->pixels)[y * (surface_->pitch / 4) + x];
                Uint8 r, g, b;
                SDL_GetRGB(px, surface_->format, &r, &g, &b);
                // Plain mean of the channels: white gives 255, pure red 85.
                out[size_t(y * kW + x)] = (r + g + b) / 3;
            }
        return out;
    }

    headless::Handles h_{};
    SDL_Surface* surface_ = nullptr;
    std::unique_ptr<engine::Engine> engine_;
    engine::Label* label_ = nullptr;
};

TEST_F(CounterOverCloudTest, EveryEdgeOfTheTextIsSetOffFromWhite) {
    // Where the glyphs are: bright over a black backdrop.
    const std::vector<int> overBlack = Frame(engine::Color::Black());
    const std::vector<int> overWhite = Frame(engine::Color::White());
    // A dark outline vanishes against black, so only the bright face of the text passes; faint
    // antialiased pixels fall below 200 and count as outside.
    auto glyph = [&](int x, int y) { return overBlack[size_t(y * kW + x)] > 200; };
    // The counter's corner of the screen, clear of the pause button.
    int edges = 0, setOff = 0;
    // Starting at 1 and ending well short of the far sides keeps the direct neighbours in the
    // frame. Two pixels out can still leave it, as x = 1 gives -1, hence the clamp below.
    for (int y = 1; y < kH / 4; ++y)
        for (int x = 1; x < kW / 2; ++x) {
            if (!glyph(x, y)) continue;
            // A glyph pixel counts once for each open side, so a corner gives two edges.
            for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                if (glyph(x + dx, y + dy)) continue;
                ++edges;
                // Just outside the glyph, over white, there must be something dark.
                const int x2 = std::clamp(x + 2 * dx, 0, kW - 1),
                          y2 = std::clamp(y + 2 * dy, 0, kH - 1);
                // Takes the darker of the first and second pixel out, as the first may be a blend:
                // 190 then 40 counts as set off.
                if (std::min(overWhite[size_t((y + dy) * kW + x + dx)],
                             overWhite[size_t(y2 * kW + x2)]) < 128)
                    ++setOff;
            }
        }
    // Also keeps the division below from having a zero divisor.
    ASSERT_GT(edges, 50) << "the counter was drawn";
    // Strictly more than nine in ten: of 200 edges, 181 must be set off.
    EXPECT_GT(float(setOff) / float(edges), 0.9f)
        << setOff << " of " << edges << " edges stand out";
}

}  // namespace

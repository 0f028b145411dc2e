// The render core against a backend that records what it is asked: no
// graphics library, every decision seen in the calls it makes.
#include "render/painter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/log.h"
#include "platform/headless/headless.h"

using engine::DrawItem;
using engine::DrawList;
using engine::Rect;
using render::PixelRect;

namespace {

// Pictures are opaque unless `seeThrough` names them; texts are 8 pixels a
// character and one line high.
class RecordingBackend : public render::Backend, public render::TextMeasure {
  public:
    struct Draw {
        render::TextureId texture = 0;
        render::TextureId into = 0;  // the target drawn into; 0: the frame
        bool clipped = false;
        PixelRect clip;
        float y0 = 0, y1 = 0;  // the rows the vertices reach
    };

    std::vector<render::ArtRequest> requests;
    std::vector<render::ArtRequest> background;  // made when CollectArt next runs
    std::map<std::string, bool> seeThrough;
    std::map<std::string, render::TextureId> textures;  // the last made of each id
    std::vector<Draw> draws;
    std::vector<render::TextureId> freed;
    int clears = 0, fills = 0, textsMade = 0, dropped = 0;
    bool collectBackground = true;
    std::vector<render::Size> targets;  // asked for
    bool targets_ = true;

    render::MadeArt Made(const render::ArtRequest& r) {
        render::MadeArt m;
        m.id = r.id;
        m.texture = next_++;
        textures[r.id] = m.texture;
        m.size = r.size;
        m.alpha.opaque = !seeThrough[r.id];
        if (!m.alpha.opaque) m.alpha.solid = {0, 0};
        return m;
    }
    void MakeArt(const std::vector<render::ArtRequest>& rs,
                 std::vector<render::MadeArt>& made) override {
        for (const render::ArtRequest& r : rs) {
            requests.push_back(r);
            if (r.now)
                made.push_back(Made(r));
            else
                background.push_back(r);
        }
    }
    void CollectArt(std::vector<render::MadeArt>& made) override {
        if (!collectBackground) return;
        for (const render::ArtRequest& r : background) made.push_back(Made(r));
        background.clear();
    }
    void DropArt() override {
        ++dropped;
        background.clear();
    }
    render::TextTexture MakeText(const std::string& text, int px, bool, int,
                                 render::TextAlign) override {
        ++textsMade;
        return {next_++, {int(text.size()) * 8, px}};
    }
    void FreeTexture(render::TextureId t) override { freed.push_back(t); }
    render::TextureId MakeTarget(render::Size size) override {
        targets.push_back(size);
        return targets_ ? next_++ : 0;
    }
    void DrawInto(render::TextureId target) override { into_ = target; }
    void SetClip(const PixelRect* clip) override {
        clipped_ = clip != nullptr;
        if (clip) clip_ = *clip;
    }
    void Clear(render::Rgba8) override { ++clears; }
    void FillRect(const render::FloatRect&, render::Rgba8, render::Blend) override { ++fills; }
    void Geometry(render::TextureId texture, render::Blend, const render::Vertex* v, int n,
                  const int*, int) override {
        Draw d{texture, into_, clipped_, clip_, 1e9f, -1e9f};
        for (int i = 0; i < n; ++i) {
            d.y0 = std::min(d.y0, v[i].position.y);
            d.y1 = std::max(d.y1, v[i].position.y);
        }
        draws.push_back(d);
    }
    void Copy(render::TextureId texture, const PixelRect& dst, render::Rgba8) override {
        draws.push_back({texture, into_, clipped_, clip_, float(dst.y), float(dst.y + dst.h)});
    }
    bool HasFonts() const override { return true; }
    render::Size MeasureText(std::string_view text, int px, bool, int) override {
        return {int(text.size()) * 8, px};
    }

  private:
    render::TextureId next_ = 1;
    bool clipped_ = false;
    PixelRect clip_;
    render::TextureId into_ = 0;
};

const std::string_view kSvg = "<svg/>";

// A sprite of its own texture, `w` x `h` world units, textured all over.
engine::Sprite SpriteOf(const std::string& texture, float w, float h) {
    engine::Sprites().SetTextureSize(texture, {w, h});
    engine::Sprite s;
    s.name = texture;
    s.texture = texture;
    s.size = {w, h};
    return s;
}

// The sprite's quad centred at (x, y), scaled by `scale`.
DrawItem ItemOf(const engine::Sprite& s, float x, float y, float scale = 1) {
    DrawItem it;
    it.sprite = &s;
    it.local = {-s.size.x / 2, -s.size.y / 2, s.size.x, s.size.y};
    it.a = it.d = scale;
    it.tx = x;
    it.ty = y;
    return it;
}

class PainterTest : public testing::Test {
  protected:
    // A 200 x 100 output, 10 pixels a world unit (orthographic size 5).
    PainterTest() : painter_(backend_, backend_, Options()) { list_.orthographicSize = 5; }
    static render::PainterOptions Options() {
        render::PainterOptions o;
        o.art = [](const std::string&) { return &kSvg; };
        return o;
    }
    void Frame(bool kept = true, render::Size size = {200, 100}) {
        backend_.draws.clear();
        backend_.clears = 0;
        painter_.Draw(list_, size, kept);
        painter_.EndFrame();
    }
    std::vector<RecordingBackend::Draw> DrawsOf(render::TextureId t) const {
        std::vector<RecordingBackend::Draw> out;
        for (const auto& d : backend_.draws)
            if (d.texture == t) out.push_back(d);
        return out;
    }
    render::TextureId TextureOf(const std::string& id) const {
        auto it = backend_.textures.find(id);
        return it == backend_.textures.end() ? 0 : it->second;
    }

    RecordingBackend backend_;
    render::Painter painter_;
    DrawList list_;
};

}  // namespace

// Art is made at the size it is shown: again when shown clearly larger, not
// for a little larger, and all of it again for an output of another size.
TEST_F(PainterTest, ArtIsMadeAtTheSizeShownAndAgainWhenThatGrowsOrTheOutputChanges) {
    const engine::Sprite crate = SpriteOf("painter-crate", 2, 1);
    list_.world = {ItemOf(crate, 0, 0)};
    Frame(false);
    ASSERT_EQ(backend_.requests.size(), 1u);
    EXPECT_TRUE(backend_.requests[0].now) << "seen: the frame waits for it";
    EXPECT_EQ(backend_.requests[0].size, (render::Size{20, 10}));

    struct Step {
        const char* name;
        float scale;
        render::Size output;
        size_t requests;  // in all, after the step
        render::Size size;
    };
    const Step steps[] = {
        {"a little larger: kept", 1.2f, {200, 100}, 1, {20, 10}},
        {"clearly larger: made again", 2.f, {200, 100}, 2, {40, 20}},
        {"smaller: kept", 1.f, {200, 100}, 2, {40, 20}},
        {"a taller output: all made again", 1.f, {400, 200}, 3, {40, 20}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        list_.world[0].a = list_.world[0].d = s.scale;
        Frame(false, s.output);
        EXPECT_EQ(backend_.requests.size(), s.requests);
        EXPECT_EQ(painter_.ArtSize("painter-crate"), s.size);
    }
    EXPECT_EQ(backend_.freed.size(), 2u) << "each picture made again gives the old one back";
    EXPECT_EQ(backend_.dropped, 2) << "the first output and the taller one";
}

// Items of one texture are drawn one after another where that changes no
// pixel: an item goes back past those it does not touch, never past one it
// does, so a renderer changes texture less often for the same picture.
TEST_F(PainterTest, ItemsOfOneTextureAreDrawnTogetherWhereNoneBetweenTouchesThem) {
    const engine::Sprite red = SpriteOf("painter-red", 2, 2), blue = SpriteOf("painter-blue", 2, 2);
    struct Case {
        const char* name;
        float lastX;        // of the second red item; blue is at 0
        const char* drawn;  // the textures in the order drawn
    };
    const Case cases[] = {
        {"clear of the blue: drawn beside the first red", 6, "RRB"},
        {"over the blue: drawn after it", 1, "RBR"},
        {"touching the blue's edge: drawn after it", 2, "RBR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list_.world = {ItemOf(red, -6, 0), ItemOf(blue, 0, 0), ItemOf(red, c.lastX, 0)};
        Frame(false);
        std::string drawn;
        for (const auto& d : backend_.draws)
            drawn += d.texture == TextureOf("painter-red") ? 'R' : 'B';
        EXPECT_EQ(drawn, c.drawn);
    }
}

TEST_F(PainterTest, SoftArtIsMadeAtItsDetailAndKeptAtIt) {
    const engine::Sprite glow = SpriteOf("painter-glow", 4, 2);
    engine::Sprites().SetTextureDetail("painter-glow", 0.5f);
    list_.world = {ItemOf(glow, 0, 0)};
    Frame(false);
    ASSERT_EQ(backend_.requests.size(), 1u);
    EXPECT_EQ(backend_.requests[0].size, (render::Size{20, 10})) << "half of 40 x 20 pixels";
    for (int i = 0; i < 3; ++i) Frame(false);
    EXPECT_EQ(backend_.requests.size(), 1u) << "what it was made at is what is wanted";
    const auto draws = DrawsOf(TextureOf("painter-glow"));
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_FLOAT_EQ(draws[0].y1 - draws[0].y0, 20.f) << "drawn at the size shown, scaled up";

    list_.world[0].a = list_.world[0].d = 2;
    Frame(false);
    ASSERT_EQ(backend_.requests.size(), 2u);
    EXPECT_EQ(backend_.requests[1].size, (render::Size{40, 20})) << "shown larger: still half";
}

// Under an opaque picture over the whole output (the maker's logo on black)
// the world is neither waited for nor drawn; its art is made in the
// background and is there, without a wait, once the cover goes.
TEST_F(PainterTest, ArtUnderACoverIsMadeInTheBackgroundAndTheWorldIsNotDrawn) {
    const engine::Sprite hills = SpriteOf("painter-hills", 20, 4);
    const engine::Sprite logo = SpriteOf("painter-logo", 30, 20);
    list_.world = {ItemOf(hills, 0, -3)};
    DrawItem cover = ItemOf(logo, 0, 0);
    cover.kind = DrawItem::Kind::Image;
    backend_.collectBackground = false;
    // The cover's own picture is made first; until then it hides nothing.
    list_.ui = {cover};
    Frame(false);
    backend_.requests.clear();
    Frame(false);
    EXPECT_TRUE(backend_.requests.empty()) << "nothing asked again";
    ASSERT_EQ(backend_.background.size(), 0u);

    list_.world = {ItemOf(hills, 0, -2)};  // hills moved under the cover: art already there
    const engine::Sprite dog = SpriteOf("painter-dog", 1, 1);
    list_.world.push_back(ItemOf(dog, 0, 0));
    Frame(false);
    ASSERT_EQ(backend_.requests.size(), 1u);
    EXPECT_EQ(backend_.requests[0].id, "painter-dog");
    EXPECT_FALSE(backend_.requests[0].now) << "under the cover: not waited for";
    EXPECT_EQ(backend_.clears, 0) << "the cover hides the clear too";
    ASSERT_NE(TextureOf("painter-hills"), 0u);
    EXPECT_TRUE(DrawsOf(TextureOf("painter-hills")).empty());
    EXPECT_EQ(DrawsOf(TextureOf("painter-logo")).size(), 1u);

    list_.ui.clear();
    backend_.collectBackground = true;
    backend_.requests.clear();
    Frame(false);
    EXPECT_TRUE(backend_.requests.empty()) << "made in the background, not asked again";
    EXPECT_EQ(painter_.ArtSize("painter-dog"), (render::Size{10, 10}));
    EXPECT_EQ(DrawsOf(TextureOf("painter-dog")).size(), 1u);
    EXPECT_EQ(DrawsOf(TextureOf("painter-hills")).size(), 1u);
}

// A plain, opaque cover of the whole output (the black under the maker's
// logo) is drawn as a clear of its colour: nothing of the world under it,
// and no quad. A see-through or smaller one is a quad as any panel.
TEST_F(PainterTest, APlainOpaqueCoverOfTheWholeOutputIsAClear) {
    const engine::Sprite hills = SpriteOf("painter-hills", 20, 4);
    list_.world = {ItemOf(hills, 0, -3)};
    DrawItem black;
    black.kind = DrawItem::Kind::Image;
    black.local = {-15, -10, 30, 20};
    black.a = black.d = 1;
    black.color = {0, 0, 0, 1};
    struct Row {
        const char* what;
        engine::Color color;
        float scale;
        int clears, plainQuads;
    };
    const Row rows[] = {{"opaque over all", {0, 0, 0, 1}, 1, 1, 0},
                        {"see-through", {0, 0, 0, 0.5f}, 1, 1, 1},
                        {"smaller than the output", {0, 0, 0, 1}, 0.5f, 1, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        DrawItem cover = black;
        cover.color = row.color;
        cover.a = cover.d = row.scale;
        list_.ui = {cover};
        Frame(false);
        EXPECT_EQ(backend_.clears, row.clears);
        EXPECT_EQ(DrawsOf(0).size(), size_t(row.plainQuads)) << "the cover drawn as a quad";
        EXPECT_EQ(DrawsOf(TextureOf("painter-hills")).size(), row.plainQuads ? 1u : 0u)
            << "the world under it";
    }
}

// A closed curtain over a scene change: the art no item shows any more (the
// scene gone) goes back under it, what the frame still holds stays, and art
// gone that is seen again is simply made again. Without a cover, art an item
// leaves for a while (a bird between waves) is kept.
TEST_F(PainterTest, UnderACoverTheArtOfTheSceneGoneIsLetGo) {
    const engine::Sprite hills = SpriteOf("painter-old-hills", 20, 4);
    const engine::Sprite bird = SpriteOf("painter-old-bird", 1, 1);
    const engine::Sprite curtain = SpriteOf("painter-curtain", 30, 20);
    list_.world = {ItemOf(hills, 0, -3), ItemOf(bird, 0, 0)};
    Frame(false);
    const render::TextureId hillsTexture = TextureOf("painter-old-hills"),
                            birdTexture = TextureOf("painter-old-bird");
    ASSERT_NE(hillsTexture, 0u);
    list_.world.pop_back();  // the bird flies off
    for (int i = 0; i < 3; ++i) Frame(false);
    EXPECT_TRUE(backend_.freed.empty()) << "no cover: kept for when it comes back";

    DrawItem cover = ItemOf(curtain, 0, 0);
    cover.kind = DrawItem::Kind::Image;
    list_.ui = {cover};
    Frame(false);  // the curtain's picture is made: it hides nothing yet
    Frame(false);
    EXPECT_EQ(backend_.freed, std::vector<render::TextureId>{birdTexture})
        << "the hills are still in the frame";
    list_.world.clear();  // the next scene loads under the curtain
    Frame(false);
    EXPECT_EQ(backend_.freed, (std::vector<render::TextureId>{birdTexture, hillsTexture}));
    EXPECT_EQ(painter_.ArtSize("painter-old-hills"), (render::Size{0, 0}));
    Frame(false);
    EXPECT_EQ(backend_.freed.size(), 2u) << "once";
    EXPECT_NE(TextureOf("painter-curtain"), 0u);

    list_.ui.clear();
    list_.world = {ItemOf(hills, 0, -3)};
    backend_.requests.clear();
    Frame(false);
    ASSERT_EQ(backend_.requests.size(), 1u) << "seen again: made again";
    EXPECT_EQ(DrawsOf(TextureOf("painter-old-hills")).size(), 1u);
}

// A seldom seen picture (a curtain, a house ad) out of sight a moment gives
// its texture back, where the backend can make it again within the frame
// that next shows it; other art is kept, and so is everything for a backend
// whose pictures come later.
TEST(PainterLetGo, ASeldomSeenPictureOutOfSightIsLetGoAndMadeAgainWhenSeen) {
    const engine::Sprite seldom = SpriteOf("painter-seldom-curtain", 10, 5);
    const engine::Sprite kept = SpriteOf("painter-kept-hills", 10, 5);
    engine::Sprites().SetTextureSeldomSeen("painter-seldom-curtain");
    for (bool letGo : {true, false}) {
        SCOPED_TRACE(letGo ? "a backend that makes art at once" : "one whose art comes later");
        RecordingBackend backend;
        render::PainterOptions o;
        o.art = [](const std::string&) { return &kSvg; };
        o.letGoUnseen = letGo;
        render::Painter painter(backend, backend, o);
        DrawList list;
        list.orthographicSize = 5;
        auto frame = [&](int n = 1) {
            for (int i = 0; i < n; ++i) {
                backend.draws.clear();
                painter.Draw(list, {200, 100}, false);
                painter.EndFrame();
            }
        };
        // The curtain is an interface picture, waiting off the screen when open.
        auto curtain = [&](float x) {
            DrawItem it = ItemOf(seldom, x, 2);
            it.kind = DrawItem::Kind::Image;
            return std::vector<DrawItem>{it};
        };
        list.world = {ItemOf(kept, 0, -2)};
        list.ui = curtain(0);
        frame();
        const render::TextureId first = backend.textures["painter-seldom-curtain"];
        ASSERT_NE(first, 0u);
        list.ui = curtain(40);  // off the screen
        frame(30);
        EXPECT_TRUE(backend.freed.empty()) << "kept while it may come straight back";
        frame(10);
        if (!letGo) {
            EXPECT_TRUE(backend.freed.empty());
            continue;
        }
        EXPECT_EQ(backend.freed, std::vector<render::TextureId>{first}) << "and only it";
        EXPECT_EQ(painter.ArtSize("painter-seldom-curtain"), (render::Size{0, 0}));
        list.ui = curtain(0);
        backend.requests.clear();
        frame();
        ASSERT_EQ(backend.requests.size(), 1u) << "seen again: made again";
        EXPECT_TRUE(backend.requests[0].now) << "for the frame that shows it";
        const render::TextureId again = backend.textures["painter-seldom-curtain"];
        EXPECT_TRUE(
            std::any_of(backend.draws.begin(), backend.draws.end(),
                        [&](const RecordingBackend::Draw& d) { return d.texture == again; }));
        painter.ReleaseTextures();
    }
}

// With the last frame kept, a frame draws only where something changed: a
// still frame draws nothing, a moved sprite its old and new place, and a
// frame that is not kept is drawn whole.
TEST_F(PainterTest, AKeptFrameIsDrawnOnlyWhereSomethingChanged) {
    const engine::Sprite sky = SpriteOf("painter-sky", 20, 10);
    const engine::Sprite bird = SpriteOf("painter-bird", 1, 1);
    backend_.seeThrough["painter-bird"] = true;
    list_.world = {ItemOf(sky, 0, 0), ItemOf(bird, -5, 0)};
    Frame(false);
    Frame(true);
    EXPECT_TRUE(backend_.draws.empty()) << "nothing changed, nothing drawn";
    EXPECT_EQ(painter_.partialFrames(), 1);

    list_.world[1].tx = -3;  // 20 pixels right
    Frame(true);
    EXPECT_EQ(painter_.partialFrames(), 2);
    ASSERT_FALSE(backend_.draws.empty());
    for (const auto& d : backend_.draws) {
        ASSERT_TRUE(d.clipped) << "every call inside the damaged box";
        // The bird's pixels were 45..55 across, now 65..75, give or take a margin.
        EXPECT_GE(d.clip.x, 43);
        EXPECT_LE(d.clip.x + d.clip.w, 77);
        EXPECT_GE(d.clip.y, 43);
        EXPECT_LE(d.clip.y + d.clip.h, 57);
    }

    Frame(false);
    EXPECT_EQ(painter_.partialFrames(), 2) << "not kept: drawn whole";
    EXPECT_EQ(DrawsOf(TextureOf("painter-sky")).size(), 1u);
    EXPECT_FALSE(DrawsOf(TextureOf("painter-sky"))[0].clipped);
}

// An opaque ground in front of a hill hides the hill's lower rows: the hill
// is drawn only above the ground's top, and not at all when the ground hides
// all of it.
TEST_F(PainterTest, RowsHiddenUnderLaterOpaqueArtAreNotDrawn) {
    const engine::Sprite hill = SpriteOf("painter-hill", 20, 4);
    const engine::Sprite ground = SpriteOf("painter-ground", 20, 3);
    backend_.seeThrough["painter-hill"] = true;
    // The ground's rows 70..100, the hill's 50..90.
    list_.world = {ItemOf(hill, 0, -2), ItemOf(ground, 0, -3.5f)};
    Frame(false);
    Frame(false);  // the pictures' alpha is known from the second frame on
    auto hills = DrawsOf(TextureOf("painter-hill"));
    ASSERT_EQ(hills.size(), 1u);
    ASSERT_TRUE(hills[0].clipped);
    EXPECT_EQ(hills[0].clip.y, 50);
    EXPECT_LE(hills[0].clip.y + hills[0].clip.h, 72) << "only rows above the ground's top";
    EXPECT_GE(hills[0].clip.y + hills[0].clip.h, 70);

    list_.world[0].ty = -3.5f;
    list_.world[0].d = 0.5f;  // now wholly behind the ground
    Frame(false);
    EXPECT_TRUE(DrawsOf(TextureOf("painter-hill")).empty());
}

// Interface items out of sight are not laid out (their text never made);
// texts not drawn for a while give their textures back.
TEST_F(PainterTest, TextsOutOfSightAreNotMadeAndIdleOnesAreLetGo) {
    engine::Engine e(headless::MakePlatform());
    auto* shown = e.CreateObject("shown")->AddComponent<engine::Label>();
    auto* away = e.CreateObject("away")->AddComponent<engine::Label>();
    shown->text = "Score";
    away->text = "Far away";
    auto labelItem = [](const engine::Label* l, float x) {
        DrawItem it;
        it.kind = DrawItem::Kind::Text;
        it.label = l;
        it.local = {x, 0, 4, 1};
        return it;
    };
    list_.ui = {labelItem(shown, 0), labelItem(away, 500)};
    Frame(false);
    EXPECT_EQ(backend_.textsMade, 1) << "only the one in sight";
    EXPECT_EQ(painter_.cachedTexts(), 1u);

    list_.ui.clear();
    for (int i = 0; i < 200; ++i) Frame(false);
    EXPECT_EQ(painter_.cachedTexts(), 0u);
    EXPECT_EQ(backend_.freed.size(), 1u);
}

// Art that cannot be had is reported once, not every frame.
TEST_F(PainterTest, MissingArtIsReportedOnce) {
    render::PainterOptions o;
    o.art = [](const std::string&) -> const std::string_view* { return nullptr; };
    render::Painter painter(backend_, backend_, o);
    const engine::Sprite lost = SpriteOf("painter-lost", 1, 1);
    list_.world = {ItemOf(lost, 0, 0)};
    engine::LogCapture log;
    for (int i = 0; i < 3; ++i) painter.Draw(list_, {200, 100}, false);
    EXPECT_EQ(log.CountContaining("no art for texture \"painter-lost\""), 1);
    EXPECT_TRUE(backend_.requests.empty());
}

// A camera gliding over a still landscape: the landscape's items are drawn
// once into one picture, which each frame then draws in their place; the
// bird in front of them is drawn as itself. The picture is made again when
// the view nears its edge or one of its items changes, and not at all by a
// backend that has no pictures to draw into.
TEST_F(PainterTest, AStillLandscapeUnderAMovingCameraIsDrawnFromOnePicture) {
    const engine::Sprite layer = SpriteOf("painter-layer", 30, 4);
    const engine::Sprite bird = SpriteOf("painter-flyer", 1, 1);
    backend_.seeThrough["painter-layer"] = true;
    backend_.seeThrough["painter-flyer"] = true;
    list_.world = {ItemOf(layer, 0, 3), ItemOf(layer, 0, 1), ItemOf(layer, 0, -1),
                   ItemOf(layer, 0, -3), ItemOf(bird, 0, 0)};
    // A moving view's frames are drawn whole, not over a kept one.
    auto glide = [&](float dx, bool kept = false) {
        list_.cameraX += dx;
        list_.world[4].tx += 0.37f;  // the bird flies on
        Frame(kept);
    };
    for (int i = 0; i < 4; ++i) glide(0.05f, true);
    EXPECT_TRUE(backend_.targets.empty())
        << "over the backend's kept frame the picture waits: two screens of memory";
    glide(0.05f);
    ASSERT_EQ(backend_.targets.size(), 1u) << "the picture is made once the items stay still";
    EXPECT_EQ(backend_.targets[0], (render::Size{304, 114}))
        << "the view, a quarter more each side";
    const render::TextureId layers = TextureOf("painter-layer");
    const long long made = painter_.backdropsMade();

    glide(0.05f);
    EXPECT_EQ(painter_.backdropItems(), 4u);
    EXPECT_EQ(painter_.backdropsMade(), made) << "a small move keeps the picture";
    EXPECT_TRUE(DrawsOf(layers).empty()) << "the layers come from the picture";
    ASSERT_EQ(DrawsOf(TextureOf("painter-flyer")).size(), 1u);
    EXPECT_EQ(DrawsOf(TextureOf("painter-flyer"))[0].into, 0u);
    EXPECT_LT(painter_.overdraw(), 1.3) << "about one screen, not one for every layer";
    list_.world[4].tx += 0.37f;
    Frame(false);  // the camera stops
    EXPECT_FALSE(painter_.partialIfKept()) << "no kept frame beside the picture";

    glide(6.f);  // past the picture's edge
    EXPECT_EQ(painter_.backdropsMade(), made + 1);
    auto into = DrawsOf(layers);
    ASSERT_EQ(into.size(), 4u);
    for (const auto& d : into) EXPECT_NE(d.into, 0u) << "drawn into the picture";

    const size_t freed = backend_.freed.size();
    list_.world[1].color = engine::Color(1, 0, 0);  // a layer changes: held back a frame or two
    glide(0.05f);
    EXPECT_EQ(painter_.backdropItems(), 0u);
    EXPECT_EQ(DrawsOf(layers).size(), 4u);
    for (int i = 0; i < 4; ++i) glide(0.05f);
    EXPECT_EQ(painter_.backdropsMade(), made + 2);
    EXPECT_EQ(painter_.backdropItems(), 4u);
    EXPECT_EQ(backend_.targets.size(), 1u) << "made again into the picture it had";
    EXPECT_EQ(backend_.freed.size(), freed) << "kept while it is of use";

    // The landscape gone for good: the picture goes back, once.
    const std::vector<engine::DrawItem> landscape = list_.world;
    list_.world = {landscape[4]};
    for (int i = 0; i < 150; ++i) glide(0.05f);
    EXPECT_EQ(painter_.backdropItems(), 0u);
    ASSERT_EQ(backend_.freed.size(), freed + 1) << "let go of after a while unused";
    for (int i = 0; i < 10; ++i) glide(0.05f);
    EXPECT_EQ(backend_.freed.size(), freed + 1);
    list_.world = landscape;

    RecordingBackend plain;
    plain.targets_ = false;
    render::Painter painter(plain, plain, Options());
    for (int i = 0; i < 6; ++i) {
        list_.cameraX += 0.05f;
        plain.draws.clear();
        painter.Draw(list_, {200, 100}, false);
    }
    EXPECT_EQ(painter.backdropItems(), 0u) << "no picture to draw into: the items as they are";
    EXPECT_EQ(plain.targets.size(), 1u) << "asked once";
    EXPECT_EQ(
        std::count_if(plain.draws.begin(), plain.draws.end(),
                      [&](const auto& d) { return d.texture == plain.textures["painter-layer"]; }),
        4);
}

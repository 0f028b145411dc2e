#pragma once
// The render core: draws the engine's draw list through a Backend (see
// render/backend.h for what a backend gets each frame and what it must do).
// World sprites through the camera, then the UI in list order, then the
// immediate-mode labels; only where the frame changed when the backend keeps
// the last one; rows later opaque art hides left undrawn.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/render.h"
#include "render/art_cache.h"
#include "render/backend.h"
#include "render/damage.h"
#include "render/geometry.h"
#include "render/text_fit.h"

namespace render {

struct PainterOptions {
    // Art is made at this many pixels per world unit; 0: at the size it is
    // shown, again when the output's size changes or an item shows it larger.
    float artPixelsPerUnit = 0;
    int maxTextureSide = 4096;
    ArtLookup art;  // empty: engine::Sprites().ArtText
    // Draw again only what changed since the last frame, when the backend
    // keeps it.
    bool damage = true;
    // Leave undrawn what later opaque art hides (rows of hills under the
    // ground, the sky under both).
    bool skipHidden = true;
    // The backend's clipped, scaled blits land a pixel apart from unclipped
    // ones (SDL's software renderer): frames are drawn whole, pictures uncut.
    bool inexactClips = false;
    // Keep the still art at the back of the world (sky, hills, trees) as one
    // picture while the camera moves over it, so that a panning landscape
    // shades each pixel about once instead of once per layer.
    bool backdrop = true;
    // Let the textures of seldom seen pictures go once out of sight a moment
    // (SpriteLibrary::SetTextureSeldomSeen): for a backend that makes a
    // picture within the frame that asks for it again (SDL, from its art
    // cache). The browser's come frames later, which would leave a gap.
    bool letGoUnseen = false;
};

class Painter {
  public:
    Painter(Backend& backend, TextMeasure& fonts, PainterOptions options);
    ~Painter();
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    void Draw(const engine::DrawList& list, Size output, bool kept);
    void EndFrame();
    // Textures go back to the backend (before it closes).
    void ReleaseTextures();

    const PainterOptions& options() const { return options_; }
    PainterOptions& options() { return options_; }
    // The pixel size an art id is made at now; {0, 0} when not yet made.
    Size ArtSize(const std::string& id) const;
    size_t cachedTexts() const { return texts_.size(); }
    size_t cachedTextBytes() const { return textBytes_; }  // as the textures' pixels
    long long textsMade() const { return textsMade_; }
    // Pixels shaded by the last frame, in screens: 1 means every pixel once.
    double overdraw() const { return overdraw_; }
    // Frames drawn only where they changed (the rest kept from the frame before).
    long long partialFrames() const { return partialFrames_; }
    // Whether the last frame changed so little that, had the backend kept the
    // one before, it would have been drawn in part: a backend drawing whole
    // frames straight to its output may then start keeping them. Not while a
    // backdrop is held: its one quad costs what copying a kept frame would,
    // and the two pictures together would be two screens of memory.
    bool partialIfKept() const {
        return !backdrop_.texture && !spare_.texture && damage_.partialIfKept();
    }
    long long frame() const { return frame_; }
    // World items drawn from the backdrop this frame (0: none).
    size_t backdropItems() const { return backdrop_.active ? backdrop_.count : 0; }
    long long backdropsMade() const { return backdropsMade_; }

  private:
    struct Text {
        TextureId texture = 0;
        int w = 0, h = 0;
        long long lastUsed = 0;
    };
    struct Art {
        TextureId texture = 0;
        int w = 0, h = 0;
        float ppu = 0;     // pixels per world unit the texture was made for
        float wanted = 0;  // the most this frame's items need
        bool opaque = false;
        bool blending = true;
        engine::Rect painted{0, 0, 1, 1};     // where the picture holds paint, normalised
        std::pair<float, float> solid{0, 0};  // rows opaque across the whole width, normalised
        bool failed = false;       // no art, or art that does not rasterise: reported once
        bool shown = false;        // wanted by an item this frame shows (not one under a cover)
        engine::Vec2 world{1, 1};  // what the pixels are spread over (ArtWorldSize)
        const std::string_view* svg = nullptr;
        Size pending;  // being made in the background at this size; {0, 0}: nothing
        bool seldomSeen = false;
        int unseen = 0;  // frames in a row no item wanted it
    };
    // Where a label's text texture goes, in the label's local units.
    struct LabelLayout {
        const Text* texture = nullptr;
        float x = 0, y = 0, w = 0, h = 0;
        float wanted = 0;
        int px = 0;
    };

    // ---- art (painter_art.cpp)
    Art* ArtEntry(const std::string& id);
    const Art* MadeArtOf(const std::string& id);
    void PrepareArt(const engine::DrawList& list);
    void Install(const MadeArt& made);
    void DropArt();
    size_t CoverIndex(const engine::DrawList& list);
    const Text* TextOf(std::string_view text, int pixelSize, bool bold, int wrapWidth,
                       TextAlign align);
    void EvictTexts();

    // ---- what is seen and what changed (painter_plan.cpp)
    bool Hidden(const engine::DrawItem& item) const;
    // The item's clip rectangle in output pixels, origin top-left.
    PixelRect ClipPixels(const engine::DrawItem& item) const;
    bool CoversScreen(const engine::DrawItem& item);
    // Whether the upright quad `area` of an item reaches past every edge of the output.
    bool OverWholeOutput(const engine::DrawItem& item, const engine::Rect& area) const;
    // The quad and uv of a sprite's texture, cut to the picture's painted part;
    // false when that part is empty.
    bool PaintedQuad(const Art& t, const engine::Sprite& s, engine::Rect local, engine::Rect uv,
                     engine::Rect& part, engine::Rect& tuv) const;
    // The pixels an item can touch, and a hash of everything that decides them.
    PixelBox Box(const engine::DrawItem& item, const engine::Rect& local) const;
    PixelBox ItemBox(const engine::DrawItem& item, const LabelLayout* layout) const;
    // With `camera` false: what decides the item's pixels in the world, not on screen.
    uint64_t Look(const engine::DrawItem& item, const LabelLayout* layout,
                  bool camera = true) const;
    // The rows an upright item paints opaque over its whole width.
    bool SolidBand(const engine::DrawItem& item, float& x0, float& x1, int& y0, int& y1) const;
    // Which UI items later opaque ones hide wholly (those are not drawn), and
    // which rows of each world item the UI and later world items leave to be seen.
    void FindHidden(const engine::DrawList& list);
    // Where an image's picture is drawn: its rect, narrowed to the picture's
    // shape when it keeps its aspect.
    static engine::Rect ImageRect(const engine::DrawItem& item);
    bool LayoutLabel(const engine::DrawItem& item, LabelLayout& out);
    const Text* GuiText(const engine::GuiLabel& g);
    // Where an immediate-mode label's text of this size sits in its rect,
    // by the style's alignment (top-left corner, pixels from the top).
    static Point GuiTextAt(const engine::GuiLabel& g, int w, int h);
    // Gathers every item's box and look; false when the whole frame is drawn.
    bool PlanFrame(const engine::DrawList& list, Size size, bool kept);
    // Which texture an item draws with, as a key: items of one texture drawn
    // one after another cost a renderer one change of state, not one each.
    uint64_t TextureKey(const engine::DrawItem& item, const LabelLayout* layout) const;
    // The items boxes_[first, end) in the order they are drawn: each moved
    // back to follow the last one of its texture when it touches none of
    // the items it passes, so the pixels are those of the given order.
    void GatherByTexture(size_t first, size_t end, std::vector<uint32_t>& order);

    // ---- the still back of the world as one picture (painter_backdrop.cpp)
    struct Backdrop {
        TextureId texture = 0;
        Size size;             // pixels
        float x0 = 0, y1 = 0;  // world position of its top-left corner
        float ppu = 0;
        Size output;
        size_t count = 0;     // world items it holds, from the first
        uint64_t look = 0;    // of those items, the camera left out
        int idle = 0;         // frames since the camera last moved
        bool active = false;  // drawn this frame in place of its items
        PixelBox box, seen;   // on screen, and what later art leaves of it
    };
    void UpdateBackdrop(const engine::DrawList& list, bool kept);
    void MakeBackdrop(const engine::DrawList& list, size_t count);
    void ReleaseBackdrop();
    // Lets go of the backdrop but keeps its picture a while for the next one.
    void SpareBackdrop();
    void DrawBackdrop();
    uint64_t BackdropLook() const;

    // ---- drawing (painter_draw.cpp)
    void DrawFrame(const engine::DrawList& list, const PixelBox* region);
    void SetClip(const engine::DrawItem& item);
    void ApplyClip(const PixelRect* rect);
    void DrawSprite(const engine::DrawItem& item);
    void DrawImage(const engine::DrawItem& item);
    void DrawArt(const engine::DrawItem& item, engine::Rect local, engine::Rect uv, Rgba8 color);
    void DrawFill(const engine::DrawItem& item, engine::Rect local, Rgba8 tint);
    void DrawRadial(const engine::DrawItem& item, const Art* tex, engine::Rect local,
                    engine::Rect uv, Rgba8 color, float amount);
    void DrawLabel(const engine::DrawItem& item, const LabelLayout& layout);
    void DrawGui(const engine::GuiLabel& label);
    // The quad `local` of an item, mapped through its matrix and the view.
    void Quad(const engine::DrawItem& item, engine::Rect local, engine::Rect uv, TextureId texture,
              Blend blend, Rgba8 color);
    Point Project(const engine::DrawItem& item, float lx, float ly) const;
    // How far a snapping item moves to put its top-left corner on a whole pixel.
    Point SnapOffset(const engine::DrawItem& item) const;
    void CountShaded(const Point* points, int count);
    void CountShaded(const PixelRect& r);

    Backend& backend_;
    PainterOptions options_;
    TextFitter fitter_;
    View view_;
    // Pooled as the texts are: art first seen in the middle of a play (a new
    // kind of bird) takes no heap block for its entry.
    TextPool artPool_{size_t(64) << 10};
    TextMap<Art> art_{&artPool_};
    Size artFor_;  // the output size the art was made for
    long long installs_ = 0;
    std::vector<ArtRequest> requests_;
    std::vector<MadeArt> made_;
    TextPool textPool_;  // before texts_, which uses it
    TextMap<Text> texts_{&textPool_};
    std::string textKey_, textMade_;
    size_t textBytes_ = 0;
    long long textsMade_ = 0;
    long long frame_ = 0;
    double shaded_ = 0, overdraw_ = 0;
    bool clipping_ = false;
    PixelRect clip_;
    PixelBox area_;          // where this pass draws: the screen, or a damaged box
    bool regional_ = false;  // this pass draws only inside area_

    DamageTracker damage_;
    std::vector<PixelBox> boxes_;  // world items, then UI items, then immediate labels
    std::vector<char> drawn_;      // UI items on screen this frame
    std::vector<uint64_t> keys_;   // world items, then UI items: TextureKey
    std::vector<uint32_t> worldOrder_, uiOrder_;  // GatherByTexture's
    SolidBands solids_;
    std::vector<PixelBox> seen_;  // what later art leaves of each world item's box, when hiding
    bool hiding_ = false;
    std::vector<LabelLayout> layouts_;
    size_t cover_ = SIZE_MAX;  // the UI item hiding all drawn before it, if any
    long long partialFrames_ = 0;
    Backdrop backdrop_;
    struct Spare {
        TextureId texture = 0;
        Size size;
        int idle = 0;  // frames unused
    } spare_;
    long long backdropsMade_ = 0;
    std::vector<uint64_t> stillLooks_, lastLooks_;  // per world item, the camera left out
    size_t stillCount_ = 0;
    int stillFrames_ = 0;
    float lastCameraX_ = 0, lastCameraY_ = 0;
    std::vector<Vertex> radial_;  // kept: a pie's vertices each frame it shows
    std::vector<int> radialIndices_;
};

}  // namespace render

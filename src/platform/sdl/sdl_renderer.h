#pragma once
// Draws the engine's draw list with an SDL_Renderer: world sprites through the
// camera, then the UI in list order, then the immediate-mode labels.
#include <SDL.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/render.h"
#include "platform/sdl/sdl_damage.h"
#include "platform/sdl/sdl_fonts.h"
#include "platform/sdl/sdl_text_fit.h"

namespace sdl {

// World units (y up, centred on the camera) to renderer pixels (origin top-left).
struct View {
    float width = 1, height = 1;
    float pixelsPerUnit = 72;
    float cameraX = 0, cameraY = 0;

    static View Of(const engine::DrawList& list, int width, int height);
    SDL_FPoint ToPixel(float wx, float wy) const {
        return {width * 0.5f + (wx - cameraX) * pixelsPerUnit,
                height * 0.5f - (wy - cameraY) * pixelsPerUnit};
    }
};

// The SVG text of an art id; null when there is none.
using ArtLookup = std::function<const std::string*(const std::string& texture)>;

struct RendererOptions {
    // Art is rasterised at this many pixels per world unit; 0: at the size it
    // is shown, again when the output's size changes or an item shows it larger.
    float artPixelsPerUnit = 0;
    int maxTextureSide = 4096;
    ArtLookup art;  // empty: engine::Sprites().ArtText
    // A folder keeping rasterised art as PNG files, keyed by the art's text and
    // the pixel size; empty: nothing is kept.
    std::string artCacheDir;
    // Draw again only what changed since the last frame, where the screen is
    // found to keep that frame between presents.
    bool damage = true;
    // Leave undrawn what later opaque art hides (rows of hills under the
    // ground, the sky under both).
    bool skipHidden = true;
};

// The pixel size of a texture of `worldSize` units at `pixelsPerUnit`, at
// least one pixel and at most `maxSide` on its longer side (aspect kept).
SDL_Point ArtPixelSize(engine::Vec2 worldSize, float pixelsPerUnit, int maxSide);
// The pixels per texture unit an item needs to show its sprite's texture at
// the size drawn, for a view of `viewPixelsPerUnit`.
float NeededPixelsPerUnit(const engine::DrawItem& item, float viewPixelsPerUnit);

struct PrefetchItem {
    std::string sprite;
    float pixels = 0;  // its longer side as shown; 0: at the view's pixels per unit
};
// Starts making the art of these sprites for a view of `pixelsPerUnit` on
// worker threads, from `cacheDir` when it holds them, while the window and
// renderer are still being opened. A renderer takes those of the size it
// wants instead of making them again; the others are made as usual, and what
// its first frame did not take is let go.
void PrefetchArt(float pixelsPerUnit, const std::string& cacheDir,
                 const std::vector<PrefetchItem>& items);

struct ArtJob;
struct ArtTask;
class ArtWorker;

class Renderer : public engine::IRenderer {
  public:
    // Takes ownership of the SDL renderer.
    Renderer(SDL_Renderer* renderer, RendererOptions options = {});
    ~Renderer() override;
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    int width() const override;
    int height() const override;
    SDL_Point OutputSize() const;  // both at once: one query of the renderer
    void Render(const engine::DrawList& list) override;

    // Saves the next frame, once drawn, as a PNG at this path.
    // done (may be empty) hears whether the file was written; a capture asked
    // for again before the next frame replaces the first, which reports false.
    void CaptureNext(std::string path, std::function<void(bool)> done = {}) {
        if (captureDone_) captureDone_(false);
        capturePath_ = std::move(path);
        captureDone_ = std::move(done);
    }
    void SetArtCacheDir(std::string dir) { options_.artCacheDir = std::move(dir); }
    // Waits for the art being made in the background and the cache entries
    // being written.
    void FinishArtWork();
    // The pixel size an art id is rasterised at now; {0, 0} when not yet made.
    SDL_Point ArtSize(const std::string& id) const;
    int artRasterised() const { return rasterised_; }  // made from the SVG, not loaded
    int artLoaded() const { return loaded_; }          // read back from the cache folder
    int artPrefetched() const { return prefetched_; }  // made ahead, while the window opened
    SDL_Renderer* sdl() const { return renderer_; }
    FontChain& fonts() { return fonts_; }
    size_t cachedTexts() const { return texts_.size(); }
    size_t cachedTextBytes() const { return textBytes_; }  // as the textures' pixels
    long long textsMade() const { return textsMade_; }
    // Pixels shaded by the last frame, in screens: 1 means every pixel once.
    double overdraw() const { return overdraw_; }
    // Frames drawn only where they changed (the rest kept from the frame before).
    long long partialFrames() const { return partialFrames_; }

  private:
    struct Texture {
        SDL_Texture* texture = nullptr;
        int w = 0, h = 0;
        long long lastUsed = 0;
    };
    struct ArtTexture {
        SDL_Texture* texture = nullptr;
        int w = 0, h = 0;
        float ppu = 0;     // pixels per world unit of the texture made
        float wanted = 0;  // the most this frame's items need
        bool opaque = false;
        bool blending = true;
        engine::Rect painted{0, 0, 1, 1};     // where the picture holds paint, normalised
        std::pair<float, float> solid{0, 0};  // rows opaque across the whole width, normalised
        bool failed = false;  // no art, or art that does not rasterise: reported once
        bool shown = false;   // wanted by an item this frame shows (not one under a cover)
        engine::Vec2 world{1, 1};
        const std::string* svg = nullptr;
        std::shared_ptr<ArtTask> pending;  // being made in the background
    };
    ArtTexture* ArtEntry(const std::string& id);
    const ArtTexture* Art(const std::string& id);
    void PrepareArt(const engine::DrawList& list);
    size_t CoverIndex(const engine::DrawList& list);
    void Install(ArtTexture& t, ArtJob& job);
    ArtWorker& Worker();
    void DropArt();
    bool CoversScreen(const engine::DrawItem& item);
    // Whether the upright quad `area` of an item reaches past every edge of the output.
    bool OverWholeOutput(const engine::DrawItem& item, const engine::Rect& area) const;
    void DrawArt(const engine::DrawItem& item, engine::Rect local, engine::Rect uv,
                 SDL_Color color);
    // The quad and uv of a sprite's texture, cut to the picture's painted part;
    // false when that part is empty.
    bool PaintedQuad(const ArtTexture& t, const engine::Sprite& s, engine::Rect local,
                     engine::Rect uv, engine::Rect& part, engine::Rect& tuv) const;
    void DrawFill(const engine::DrawItem& item, engine::Rect local, SDL_Color tint);
    const Texture* Text(const std::string& text, int pixelSize, bool bold, int wrapWidth,
                        TextAlign align);
    void EvictTexts();

    // Where a label's text texture goes, in the label's local units.
    struct LabelLayout {
        const Texture* texture = nullptr;
        float x = 0, y = 0, w = 0, h = 0;
        float wanted = 0;
        int px = 0;
    };

    bool Hidden(const engine::DrawItem& item) const;
    // The item's clip rectangle in renderer pixels, origin top-left.
    SDL_Rect ClipPixels(const engine::DrawItem& item) const;
    void SetClip(const engine::DrawItem& item);
    void ApplyClip(const SDL_Rect* rect);
    void DrawSprite(const engine::DrawItem& item);
    void DrawImage(const engine::DrawItem& item);
    bool LayoutLabel(const engine::DrawItem& item, LabelLayout& out);
    void DrawLabel(const engine::DrawItem& item, const LabelLayout& layout);
    const Texture* GuiText(const engine::GuiLabel& g);
    void DrawGui(const engine::GuiLabel& label);
    // The pixels an item can touch, and a hash of everything that decides them.
    PixelBox Box(const engine::DrawItem& item, const engine::Rect& local) const;
    PixelBox ItemBox(const engine::DrawItem& item, const LabelLayout* layout) const;
    uint64_t Look(const engine::DrawItem& item, const LabelLayout* layout) const;
    // The rows an upright world item paints opaque over its whole width.
    bool SolidBand(const engine::DrawItem& item, float& x0, float& x1, int& y0, int& y1) const;
    // Which rows of each world item later ones leave to be seen.
    void FindHidden(const engine::DrawList& list);
    // Gathers every item's box and look; false when the whole frame is drawn.
    bool PlanFrame(const engine::DrawList& list, SDL_Point size, bool kept);
    // Draws the list, everywhere or only inside `region`.
    void DrawFrame(const engine::DrawList& list, const PixelBox* region);
    // Whether the back buffer still holds the frame presented last, and the
    // mark that lets the next frame tell.
    bool BackBufferKept();
    void MarkBackBuffer(SDL_Point size, bool cornerDrawn);
    void FillCorner(Uint32 colour);
    void DrawRadial(const engine::DrawItem& item, const ArtTexture* tex, engine::Rect local,
                    engine::Rect uv, SDL_Color color, float amount);
    // The quad `local` of an item, mapped through its matrix and the view.
    void Quad(const engine::DrawItem& item, engine::Rect local, engine::Rect uv,
              SDL_Texture* texture, SDL_Color color);
    SDL_FPoint Project(const engine::DrawItem& item, float lx, float ly) const;
    // How far a snapping item moves to put its top-left corner on a whole pixel.
    SDL_FPoint SnapOffset(const engine::DrawItem& item) const;
    bool Capture(const std::string& path);
    void CountShaded(const SDL_FPoint* points, int count);
    void CountShaded(const SDL_Rect& r);

    SDL_Renderer* renderer_;
    RendererOptions options_;
    FontChain fonts_;
    TextFitter fitter_{fonts_};
    View view_;
    std::map<std::string, ArtTexture, std::less<>> art_;
    SDL_Point artFor_{0, 0};  // the output size the art was made for
    int rasterised_ = 0, loaded_ = 0, prefetched_ = 0;
    std::unique_ptr<ArtWorker> worker_;
    std::map<std::string, Texture> texts_;
    size_t textBytes_ = 0;
    long long textsMade_ = 0;
    std::string capturePath_;
    std::function<void(bool)> captureDone_;
    long long frame_ = 0;
    double shaded_ = 0, overdraw_ = 0;
    bool clipping_ = false;
    SDL_Rect clip_{0, 0, 0, 0};
    PixelBox area_;          // where this pass draws: the screen, or a damaged box
    bool regional_ = false;  // this pass draws only inside area_

    DamageTracker damage_;
    std::vector<PixelBox> boxes_;  // world items, then UI items, then immediate labels
    std::vector<char> drawn_;      // UI items on screen this frame
    SolidBands solids_;
    std::vector<PixelBox> seen_;  // what later art leaves of each world item's box, when hiding
    bool hiding_ = false;
    std::vector<LabelLayout> layouts_;
    size_t cover_ = SIZE_MAX;  // the UI item hiding all drawn before it, if any
    long long partialFrames_ = 0;
    bool softwareTarget_ = false;  // draws into a surface, which keeps its pixels
    bool markSet_ = false;
    SDL_Rect markAt_{0, 0, 1, 1};
    Uint32 markValue_ = 0;
    Uint32 markUnder_ = 0;  // the corner's own colour, under the mark
    bool underKnown_ = false;
    int keptFrames_ = 0, misses_ = 0;
};

}  // namespace sdl

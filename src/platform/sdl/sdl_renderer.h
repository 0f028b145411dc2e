#pragma once
// The SDL backend of the render core (render/backend.h): it uploads the
// pictures and texts the core asks for and carries out its drawing calls
// with an SDL_Renderer. Runs of frames drawn only where they changed are
// drawn into a render-target texture the renderer owns and copied to the
// window, so each starts from a defined picture of the last one; frames drawn
// whole go straight to the window. Where no target texture can be made,
// every frame is drawn whole.
#include <SDL.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/render.h"
#include "platform/sdl/sdl_art.h"
#include "platform/sdl/sdl_fonts.h"
#include "platform/sdl/sdl_handles.h"
#include "render/backend.h"
#include "render/painter.h"

namespace sdl {

using View = render::View;
using ArtLookup = render::ArtLookup;

struct RendererOptions {
    // Art is rasterised at this many pixels per world unit; 0: at the size it
    // is shown, again when the output's size changes or an item shows it larger.
    float artPixelsPerUnit = 0;
    int maxTextureSide = 4096;
    ArtLookup art;  // empty: engine::Sprites().ArtText
    // A folder keeping rasterised art as PNG files (render/art_cache.h);
    // empty: nothing is kept.
    std::string artCacheDir;
    // Draw again only what changed since the last frame, into a target
    // texture that keeps it.
    bool damage = true;
    // Leave undrawn what later opaque art hides (rows of hills under the
    // ground, the sky under both).
    bool skipHidden = true;
    // Keep the still back of the world as one picture while the camera moves.
    bool backdrop = true;
};

class Renderer : public engine::IRenderer, private render::Backend {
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
    // The last frame drawn, as SDL_RenderReadPixels gives it (null rect: all):
    // from the target texture when it went through it, else from the window,
    // whose buffer after a present only some drivers (the offscreen one) keep.
    bool ReadPixels(const SDL_Rect* rect, Uint32 format, void* pixels, int pitch);
    void SetArtCacheDir(std::string dir) { options_.artCacheDir = std::move(dir); }
    // Waits for the art being made in the background and the cache entries
    // being written.
    void FinishArtWork();
    // The pixel size an art id is rasterised at now; {0, 0} when not yet made.
    SDL_Point ArtSize(const std::string& id) const;
    int artRasterised() const { return rasterised_; }  // made from the SVG, not loaded
    int artLoaded() const { return loaded_; }          // read back from the cache folder
    int artPrefetched() const { return prefetched_; }  // made ahead, while the window opened
    SDL_Renderer* sdl() const { return renderer_.get(); }
    FontChain& fonts() { return fonts_; }
    size_t cachedTexts() const { return painter_.cachedTexts(); }
    size_t cachedTextBytes() const { return painter_.cachedTextBytes(); }
    long long textsMade() const { return painter_.textsMade(); }
    // Pixels shaded by the last frame, in screens: 1 means every pixel once
    // (the copy of the target texture to the window not counted).
    double overdraw() const { return painter_.overdraw(); }
    // Frames drawn only where they changed (the rest kept from the frame before).
    long long partialFrames() const { return painter_.partialFrames(); }
    // Whether a target texture is held, and whether the last frame went through it.
    bool drawsToTarget() const { return target_ != nullptr; }
    bool lastFrameInTarget() const { return inTarget_; }
    // The next frame goes through the target texture or straight to the
    // window as told, not as this renderer would choose: a reference drawn
    // whole takes the same way as the renderer it is held against.
    void DrawNextFrame(bool intoTarget) { nextWay_ = intoTarget ? Way::Target : Way::Window; }
    // World items drawn from one picture of the still back of the world.
    size_t backdropItems() const { return painter_.backdropItems(); }
    long long backdropsMade() const { return painter_.backdropsMade(); }

  private:
    enum class Way { Own, Target, Window };
    // Frames drawn straight to the window before the target texture is let go.
    static constexpr int kTargetIdleFrames = 120;
    // Rows of a picture read from the cache folder at a time.
    static constexpr int kBandRows = 32;

    struct Slot {
        TexturePtr texture;
        int blend = -1;  // the blend mode last set, -1: unknown
    };

    // render::Backend
    void MakeArt(const std::vector<render::ArtRequest>& requests,
                 std::vector<render::MadeArt>& made) override;
    void CollectArt(std::vector<render::MadeArt>& made) override;
    void DropArt() override;
    render::TextTexture MakeText(const std::string& text, int pixelSize, bool bold, int wrapWidth,
                                 render::TextAlign align) override;
    void FreeTexture(render::TextureId texture) override;
    render::TextureId MakeTarget(render::Size size) override;
    void DrawInto(render::TextureId target) override;
    void SetClip(const render::PixelRect* clip) override;
    void Clear(render::Rgba8 color) override;
    void FillRect(const render::FloatRect& rect, render::Rgba8 color, render::Blend blend) override;
    void Geometry(render::TextureId texture, render::Blend blend, const render::Vertex* vertices,
                  int count, const int* indices, int indexCount) override;
    void Copy(render::TextureId texture, const render::PixelRect& dst, render::Rgba8 tint) override;

    render::TextureId Keep(TexturePtr texture);
    SDL_Texture* TextureOf(render::TextureId id) const;
    void SetDrawBlend(render::Blend blend);
    render::MadeArt Upload(ArtJob& job);
    render::MadeArt ArtTexture(const std::string& id, TexturePtr texture, render::Size size,
                               const render::AlphaScan& alpha);
    // A picture the cache folder holds, read into its texture a band of rows
    // at a time, so that a large one is never held whole beside it; false
    // (and nothing made) when there is no sound entry.
    bool StreamFromCache(ArtJob& job, std::vector<render::MadeArt>& made);
    ArtWorker& Worker();
    // Points the drawing at the target texture of this size, made anew when
    // needed; whether it still holds the last frame.
    bool PrepareTarget(SDL_Point size);
    bool Capture(const std::string& path);
    static int OnEvent(void* self, SDL_Event* event);

    RendererPtr renderer_;
    RendererOptions options_;
    bool software_ = false;  // draws into a surface: frames are drawn whole
    FontChain fonts_;
    std::vector<Slot> slots_;  // texture id - 1
    std::vector<render::TextureId> freeIds_;
    std::map<std::string, std::shared_ptr<ArtTask>> pending_;  // art made in the background
    std::unique_ptr<ArtWorker> worker_;
    // The art a frame waits for, in lists kept from frame to frame.
    std::vector<ArtJob> nowJobs_;
    std::vector<std::shared_ptr<ArtTask>> nowWaits_;
    TexturePtr target_;
    SDL_Point targetSize_{0, 0};
    bool targetKept_ = false;  // the target holds the last frame drawn
    bool noTarget_ = false;    // one could not be made: whole frames
    bool useTarget_ = false;   // the next frame goes through the target
    bool inTarget_ = false;    // the last frame went through it
    Way nextWay_ = Way::Own;
    int windowFrames_ = 0;  // drawn straight to the window since the last run
    std::atomic<bool> targetsLost_{false};
    int drawBlend_ = -1;
    std::vector<SDL_Vertex> vertices_;
    int rasterised_ = 0, loaded_ = 0, prefetched_ = 0;
    long long frame_ = 0;
    std::string capturePath_;
    std::function<void(bool)> captureDone_;
    render::Painter painter_;  // last: it gives its textures back first
};

}  // namespace sdl

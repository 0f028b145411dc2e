#pragma once
// Draws the engine's draw list with an SDL_Renderer: world sprites through the
// camera, then the UI in list order, then the immediate-mode labels.
#include <SDL.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/render.h"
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
        return {width * 0.5f + (wx - cameraX) * pixelsPerUnit, height * 0.5f - (wy - cameraY) * pixelsPerUnit};
    }
};

// The SVG text of an art id; null when there is none.
using ArtLookup = std::function<const std::string*(const std::string& texture)>;

struct RendererOptions {
    // Art is rasterised once at this many pixels per world unit; 0 picks one
    // from the output height at the first frame.
    float artPixelsPerUnit = 0;
    int maxTextureSide = 4096;
    ArtLookup art;  // empty: engine::Sprites().ArtText
};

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
    SDL_Renderer* sdl() const { return renderer_; }
    FontChain& fonts() { return fonts_; }
    size_t cachedTexts() const { return texts_.size(); }

private:
    struct Texture {
        SDL_Texture* texture = nullptr;
        int w = 0, h = 0;
        long long lastUsed = 0;
    };
    const Texture* Art(const std::string& id);
    const Texture* Text(const std::string& text, int pixelSize, bool bold, int wrapWidth, TextAlign align);
    void EvictTexts();

    bool Hidden(const engine::DrawItem& item) const;
    void SetClip(const engine::DrawItem& item);
    void DrawSprite(const engine::DrawItem& item);
    void DrawImage(const engine::DrawItem& item);
    void DrawLabel(const engine::DrawItem& item);
    void DrawGui(const engine::GuiLabel& label);
    void DrawRadial(const engine::DrawItem& item, const Texture* tex, engine::Rect local, engine::Rect uv,
                    SDL_Color color, float amount);
    // The quad `local` of an item, mapped through its matrix and the view.
    void Quad(const engine::DrawItem& item, engine::Rect local, engine::Rect uv, SDL_Texture* texture,
              SDL_Color color);
    SDL_FPoint Project(const engine::DrawItem& item, float lx, float ly) const;
    bool Capture(const std::string& path);

    SDL_Renderer* renderer_;
    RendererOptions options_;
    FontChain fonts_;
    TextFitter fitter_{fonts_};
    View view_;
    std::map<std::string, Texture> art_;
    std::map<std::string, Texture> texts_;
    std::string capturePath_;
    std::function<void(bool)> captureDone_;
    long long frame_ = 0;
    bool clipping_ = false;
    engine::Rect clip_;
};

}  // namespace sdl

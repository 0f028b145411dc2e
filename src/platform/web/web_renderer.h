#pragma once
// WebGL 2 under the render core: render::Painter decides what is drawn (what
// is in view, what opaque art hides, art sizes, fitted labels, the text cache)
// and this backend carries it out in batches of one texture and blend each.
// The art is the game's SVG rasterised by the browser at the size asked for
// (the canvas is in device pixels, so devicePixelRatio is in it) and arrives a
// frame or more later, as the browser decodes it; text is Canvas 2D with the
// device's own fonts. Whole frames: the WebGL canvas keeps nothing between them.
#include <GLES3/gl3.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/render.h"
#include "render/backend.h"
#include "render/painter.h"

namespace web {

class Renderer : public engine::IRenderer, private render::Backend, private render::TextMeasure {
  public:
    Renderer();
    ~Renderer() override;
    bool ok() const { return program_ != 0; }
    int width() const override { return width_; }
    int height() const override { return height_; }
    void Render(const engine::DrawList& list) override;
    // Saves the next frame drawn as a PNG at path; done hears later whether it was.
    void CaptureNext(std::string path, std::function<void(bool)> done);
    // Reads the canvas's size now (before the frame's input needs it).
    void Resize();

  private:
    struct Vertex {
        float x, y, u, v;
        float r, g, b, a;  // premultiplied
    };
    struct Pending {
        std::string id;
        render::Size size;
        bool dropped = false;  // asked for before the output changed: freed when it comes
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
    // render::TextMeasure
    bool HasFonts() const override { return true; }
    render::Size MeasureText(std::string_view utf8, int pixelSize, bool bold,
                             int wrapWidth) override;

    void Use(GLuint texture, render::Blend blend);
    void Flush();
    // Points the drawing at the canvas (0) or a target, `w` x `h` pixels.
    void Aim(GLuint framebuffer, int w, int h, bool flip);

    int width_ = 1, height_ = 1;
    GLuint program_ = 0, vbo_ = 0, vao_ = 0, white_ = 0;
    GLint sizeUniform_ = -1, flipUniform_ = -1;
    // Where the drawing goes now: its size, and whether its rows run upwards
    // (a target texture, sampled later with the top row first).
    int aimW_ = 1, aimH_ = 1;
    bool aimFlip_ = false;
    struct Target {
        GLuint framebuffer = 0;
        int w = 0, h = 0;
    };
    std::map<render::TextureId, Target> targets_;
    std::vector<Vertex> batch_;
    GLuint batchTexture_ = 0;
    render::Blend batchBlend_ = render::Blend::Alpha;
    bool scissor_ = false;
    render::PixelRect clip_;
    std::map<int, Pending> pending_;  // art being rasterised, by the page's handle
    std::string textScratch_;
    std::string capturePath_;
    std::function<void(bool)> captureDone_;
    render::Painter painter_;
};

// Keeps a capture's listener until the browser has written the file.
void RememberCapture(int token, std::function<void(bool)> done);
void FinishCapture(int token, bool ok);

}  // namespace web

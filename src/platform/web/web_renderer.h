#pragma once
// Draws the engine's draw list with WebGL 2: world sprites through the camera,
// then the UI in list order, then the immediate-mode labels, in batches of one
// texture each. The art is the game's SVG, rasterised by the browser at the
// size shown (the canvas is in device pixels, so devicePixelRatio is in it);
// text is drawn by Canvas 2D with the device's own fonts.
#include <GLES3/gl3.h>

#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "engine/render.h"

namespace web {

class Renderer : public engine::IRenderer {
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
    struct Art {
        int handle = -1;
        GLuint texture = 0;
        float ppu = 0;      // pixels per world unit of the texture there
        float pending = 0;  // of the one being made
        int pendingHandle = -1;
        bool failed = false;
    };
    struct Text {
        GLuint texture = 0;
        int w = 0, h = 0;
        long long lastUsed = 0;
    };
    struct Pt {
        float x, y;
    };

    Pt Project(const engine::DrawItem& it, float lx, float ly) const;
    void Quad(const engine::DrawItem& item, engine::Rect l, engine::Rect uv, GLuint tex,
              engine::Color c);
    void Triangles(GLuint tex, const Vertex* v, int n);
    void Flush();
    void SetScissor(const engine::DrawItem* item);
    GLuint ArtTexture(const std::string& id, float neededPpu);
    void DrawArt(const engine::DrawItem& item, engine::Rect local, engine::Rect uv,
                 engine::Color c);
    void DrawFill(const engine::DrawItem& item, engine::Rect l, engine::Color tint);
    void DrawImage(const engine::DrawItem& item);
    void DrawRadial(const engine::DrawItem& item, GLuint tex, engine::Rect l, engine::Rect uv,
                    engine::Color c, float amount);
    void DrawLabel(const engine::DrawItem& item);
    void DrawGui(const engine::GuiLabel& g);
    const Text* TextTexture(const std::string& text, int px, bool bold, int wrap, int align);
    int FitPixels(const std::string& text, int basePx, bool bold, int wrap, float boxW, float boxH);

    int width_ = 1, height_ = 1;
    float ppu_ = 72, camX_ = 0, camY_ = 0;
    GLuint program_ = 0, vbo_ = 0, vao_ = 0, white_ = 0;
    GLint sizeUniform_ = -1;
    std::vector<Vertex> batch_;
    GLuint batchTexture_ = 0;
    bool scissor_ = false;
    int scissorBox_[4] = {0, 0, 0, 0};
    std::map<std::string, Art> art_;
    std::map<std::tuple<std::string, int, bool, int, int>, Text> texts_;
    std::map<std::tuple<std::string, int, bool, int, int, int>, int> fits_;
    long long frame_ = 0;
    std::string capturePath_;
    std::function<void(bool)> captureDone_;
};

// Keeps a capture's listener until the browser has written the file.
void RememberCapture(int token, std::function<void(bool)> done);
void FinishCapture(int token, bool ok);

// The SVG's root given this pixel size, stretched to it.
std::string FitSvg(const std::string& svg, int w, int h);

}  // namespace web

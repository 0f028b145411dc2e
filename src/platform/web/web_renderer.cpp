#include "platform/web/web_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/ui.h"
#include "platform/web/web_js.h"

namespace web {
namespace {

using engine::Color;
using engine::DrawItem;
using engine::Rect;

// Text is rasterised at no more than this many pixels, and a label that is
// too long for its box shrinks, though never below what is easy to read.
constexpr int kMaxTextPixels = 400;
constexpr int kMinReadablePixels = 12;
constexpr float kMinShrink = 0.6f;
constexpr int kMaxTextureSide = 4096;
// Art is made again only when shown this much larger than it was made for.
constexpr float kArtGrowth = 1.25f;
// A text texture not drawn for this many frames is let go.
constexpr long long kTextIdleFrames = 600;

const char* kVertexShader = R"(#version 300 es
uniform vec2 size;
in vec2 pos;
in vec2 uv;
in vec4 colour;
out vec2 vUv;
out vec4 vColour;
void main() {
    vUv = uv;
    vColour = colour;
    gl_Position = vec4(pos.x / size.x * 2.0 - 1.0, 1.0 - pos.y / size.y * 2.0, 0.0, 1.0);
}
)";

const char* kFragmentShader = R"(#version 300 es
precision mediump float;
uniform sampler2D tex;
in vec2 vUv;
in vec4 vColour;
out vec4 outColour;
void main() { outColour = texture(tex, vUv) * vColour; }
)";

GLuint Compile(GLenum kind, const char* source) {
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[512] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        engine::Log::Error(std::string("WebGL: a shader does not compile: ") + log);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// Pixels of a texture for `world` units at `ppu`, within the largest side.
void ArtPixels(engine::Vec2 world, float ppu, int& w, int& h) {
    float fw = std::max(1.f, world.x * ppu), fh = std::max(1.f, world.y * ppu);
    if (fw > kMaxTextureSide || fh > kMaxTextureSide) {
        float k = float(kMaxTextureSide) / std::max(fw, fh);
        fw *= k;
        fh *= k;
    }
    w = std::max(1, int(std::lround(fw)));
    h = std::max(1, int(std::lround(fh)));
}

float NeededPpu(const DrawItem& item, float viewPpu) {
    const engine::Sprite* s = item.sprite;
    if (!s) return 0;
    engine::Vec2 world = engine::Sprites().TextureSize(s->texture);
    float px = std::fabs(item.local.w) * std::hypot(item.a, item.b) * viewPpu * s->textureRect.w;
    float py = std::fabs(item.local.h) * std::hypot(item.c, item.d) * viewPpu * s->textureRect.h;
    float tw = std::max(1e-6f, std::fabs(s->uv.w) * world.x),
          th = std::max(1e-6f, std::fabs(s->uv.h) * world.y);
    return std::max(px / tw, py / th);
}

}  // namespace

std::string FitSvg(const std::string& svg, int w, int h) {
    size_t open = svg.find("<svg");
    size_t close = open == std::string::npos ? open : svg.find('>', open);
    if (close == std::string::npos) return svg;
    std::string tag = svg.substr(open + 4, close - open - 4);
    for (const char* attr : {" width=\"", " height=\"", " preserveAspectRatio=\""}) {
        size_t at = tag.find(attr);
        if (at == std::string::npos) continue;
        size_t end = tag.find('"', at + std::strlen(attr));
        if (end == std::string::npos) return svg;
        tag.erase(at, end + 1 - at);
    }
    char head[96];
    std::snprintf(head, sizeof head, "<svg width=\"%d\" height=\"%d\" preserveAspectRatio=\"none\"",
                  w, h);
    return svg.substr(0, open) + head + tag + svg.substr(close);
}

Renderer::Renderer() {
    GLuint vs = Compile(GL_VERTEX_SHADER, kVertexShader);
    GLuint fs = Compile(GL_FRAGMENT_SHADER, kFragmentShader);
    if (!vs || !fs) return;
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glBindAttribLocation(p, 0, "pos");
    glBindAttribLocation(p, 1, "uv");
    glBindAttribLocation(p, 2, "colour");
    glLinkProgram(p);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint linked = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &linked);
    if (!linked) {
        engine::Log::Error("WebGL: the sprite program does not link");
        glDeleteProgram(p);
        return;
    }
    program_ = p;
    sizeUniform_ = glGetUniformLocation(p, "size");
    glGenVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    glGenBuffers(1, &vbo_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), (void*)0);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), (void*)(2 * sizeof(float)));
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), (void*)(4 * sizeof(float)));
    // Untextured quads sample one white texel.
    glGenTextures(1, &white_);
    glBindTexture(GL_TEXTURE_2D, white_);
    const unsigned char px[4] = {255, 255, 255, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    Resize();
}

Renderer::~Renderer() {
    for (auto& [id, a] : art_)
        if (a.texture) glDeleteTextures(1, &a.texture);
    for (auto& [k, t] : texts_) glDeleteTextures(1, &t.texture);
    if (white_) glDeleteTextures(1, &white_);
    if (vbo_) glDeleteBuffers(1, &vbo_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
    if (program_) glDeleteProgram(program_);
}

void Renderer::Resize() {
    int size[2] = {1, 1};
    skarnel_canvas_size(size);
    width_ = size[0];
    height_ = size[1];
}

void Renderer::CaptureNext(std::string path, std::function<void(bool)> done) {
    if (captureDone_) captureDone_(false);
    capturePath_ = std::move(path);
    captureDone_ = std::move(done);
}

Renderer::Pt Renderer::Project(const DrawItem& it, float lx, float ly) const {
    float wx = it.a * lx + it.c * ly + it.tx;
    float wy = it.b * lx + it.d * ly + it.ty;
    return {width_ * 0.5f + (wx - camX_) * ppu_, height_ * 0.5f - (wy - camY_) * ppu_};
}

void Renderer::Flush() {
    if (batch_.empty()) return;
    glBindTexture(GL_TEXTURE_2D, batchTexture_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(batch_.size() * sizeof(Vertex)), batch_.data(),
                 GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(batch_.size()));
    batch_.clear();
}

void Renderer::Triangles(GLuint tex, const Vertex* v, int n) {
    if (!tex) tex = white_;
    if (tex != batchTexture_) {
        Flush();
        batchTexture_ = tex;
    }
    batch_.insert(batch_.end(), v, v + n);
}

void Renderer::Quad(const DrawItem& item, Rect l, Rect uv, GLuint tex, Color c) {
    Pt p[4] = {Project(item, l.x, l.y + l.h), Project(item, l.x + l.w, l.y + l.h),
               Project(item, l.x + l.w, l.y), Project(item, l.x, l.y)};
    if (item.snap && item.b == 0 && item.c == 0) {
        float dx = std::round(p[0].x) - p[0].x, dy = std::round(p[0].y) - p[0].y;
        for (Pt& q : p) {
            q.x += dx;
            q.y += dy;
        }
    }
    float u0 = uv.x, v0 = uv.y, u1 = uv.x + uv.w, v1 = uv.y + uv.h;
    float r = c.r * c.a, g = c.g * c.a, b = c.b * c.a, a = c.a;
    Vertex tl{p[0].x, p[0].y, u0, v0, r, g, b, a}, tr{p[1].x, p[1].y, u1, v0, r, g, b, a},
        br{p[2].x, p[2].y, u1, v1, r, g, b, a}, bl{p[3].x, p[3].y, u0, v1, r, g, b, a};
    Vertex v[6] = {tl, tr, br, tl, br, bl};
    Triangles(tex, v, 6);
}

void Renderer::SetScissor(const DrawItem* item) {
    bool on = item && item->clip;
    int box[4] = {0, 0, 0, 0};
    if (on) {
        const Rect& c = item->clipRect;  // origin lower-left, as GL's
        box[0] = int(std::floor(c.x));
        box[1] = int(std::floor(c.y));
        box[2] = std::max(0, int(std::ceil(c.x + c.w)) - box[0]);
        box[3] = std::max(0, int(std::ceil(c.y + c.h)) - box[1]);
    }
    if (on == scissor_ && (!on || std::equal(box, box + 4, scissorBox_))) return;
    Flush();
    scissor_ = on;
    if (on) {
        std::copy(box, box + 4, scissorBox_);
        glEnable(GL_SCISSOR_TEST);
        glScissor(box[0], box[1], box[2], box[3]);
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
}

GLuint Renderer::ArtTexture(const std::string& id, float needed) {
    Art& a = art_[id];
    if (a.failed) return a.texture;
    if (a.pendingHandle >= 0) {
        int state = skarnel_art_state(a.pendingHandle);
        if (state > 0) {
            if (a.texture) glDeleteTextures(1, &a.texture);
            a.texture = GLuint(state);
            a.ppu = a.pending;
            a.pendingHandle = -1;
        } else if (state < 0) {
            engine::Log::Error("WebGL: the art " + id + " does not rasterise");
            a.pendingHandle = -1;
            a.failed = !a.texture;
        }
    }
    if (a.pendingHandle < 0 && needed > 0 && needed > a.ppu * kArtGrowth) {
        const std::string* svg = engine::Sprites().ArtText(id);
        if (!svg) {
            engine::Log::Error("WebGL: no art named " + id);
            a.failed = true;
            return 0;
        }
        int w = 1, h = 1;
        ArtPixels(engine::Sprites().TextureSize(id), needed, w, h);
        a.pending = needed;
        a.pendingHandle = skarnel_art_request(FitSvg(*svg, w, h).c_str(), w, h);
    }
    return a.texture;
}

void Renderer::DrawFill(const DrawItem& item, Rect l, Color tint) {
    const auto& stops = item.sprite->fill;
    for (size_t i = 1; i < stops.size(); ++i) {
        float y0 = l.y + l.h * (1 - engine::Clamp01(stops[i - 1].offset));
        float y1 = l.y + l.h * (1 - engine::Clamp01(stops[i].offset));
        auto colour = [&](Color c) {
            float a = c.a * tint.a;
            return Vertex{0, 0, 0, 0, c.r * tint.r * a, c.g * tint.g * a, c.b * tint.b * a, a};
        };
        Vertex top = colour(stops[i - 1].color), bottom = colour(stops[i].color);
        Pt p0 = Project(item, l.x, y0), p1 = Project(item, l.x + l.w, y0),
           p2 = Project(item, l.x + l.w, y1), p3 = Project(item, l.x, y1);
        Vertex a = top, b = top, c = bottom, d = bottom;
        a.x = p0.x, a.y = p0.y, b.x = p1.x, b.y = p1.y, c.x = p2.x, c.y = p2.y, d.x = p3.x,
        d.y = p3.y;
        Vertex v[6] = {a, b, c, a, c, d};
        Triangles(white_, v, 6);
    }
}

void Renderer::DrawArt(const DrawItem& item, Rect local, Rect uv, Color c) {
    const engine::Sprite& s = *item.sprite;
    if (!s.fill.empty()) DrawFill(item, local, c);
    if (s.texture.empty()) return;
    GLuint tex = ArtTexture(s.texture, NeededPpu(item, ppu_));
    if (!tex) return;
    const Rect& tr = s.textureRect;
    Rect part{local.x + tr.x * local.w, local.y + (1 - tr.y - tr.h) * local.h, tr.w * local.w,
              tr.h * local.h};
    if (item.flipX) uv = {uv.x + uv.w, uv.y, -uv.w, uv.h};
    if (item.flipY) uv = {uv.x, uv.y + uv.h, uv.w, -uv.h};
    Quad(item, part, uv, tex, c);
}

void Renderer::DrawImage(const DrawItem& item) {
    const engine::Image* img = item.image;
    if (item.color.a <= 0) return;
    Rect local = item.local;
    Rect uv{0, 0, 1, 1};
    if (item.sprite) {
        uv = item.sprite->uv;
        if (img && img->preserveAspect && item.sprite->size.y > 0 && local.h > 0) {
            float aspect = item.sprite->size.x / item.sprite->size.y;
            if (local.w / local.h > aspect) {
                float w = local.h * aspect;
                local.x += (local.w - w) * 0.5f;
                local.w = w;
            } else {
                float h = local.w / aspect;
                local.y += (local.h - h) * 0.5f;
                local.h = h;
            }
        }
    }
    bool filled = img && img->type == engine::Image::Type::Filled;
    if (item.sprite && !filled) {
        DrawArt(item, local, uv, item.color);
        return;
    }
    GLuint tex = 0;
    if (item.sprite) {
        tex = ArtTexture(item.sprite->texture, NeededPpu(item, ppu_));
        if (!tex) return;
    }
    if (filled) {
        float amount = engine::Clamp01(img->fillAmount);
        if (amount <= 0) return;
        if (img->fillMethod == engine::Image::FillMethod::Radial360) {
            if (amount < 1) {
                DrawRadial(item, tex, local, uv, item.color, amount);
                return;
            }
        } else {
            local.w *= amount;
            uv.w *= amount;
        }
    }
    Quad(item, local, uv, tex, item.color);
}

void Renderer::DrawRadial(const DrawItem& item, GLuint tex, Rect local, Rect uv, Color c,
                          float amount) {
    // Clockwise from the bottom, in the rectangle's own normalised square.
    auto point = [&](float t) {
        float ang = (-90.f - t * 360.f) * engine::kDeg2Rad;
        float dx = std::cos(ang), dy = std::sin(ang);
        float m = std::max(std::fabs(dx), std::fabs(dy));
        return engine::Vec2{dx / m, dy / m};
    };
    float r = c.r * c.a, g = c.g * c.a, b = c.b * c.a;
    auto vertex = [&](engine::Vec2 n) {
        float fx = (n.x + 1) * 0.5f, fy = (n.y + 1) * 0.5f;
        Pt p = Project(item, local.x + fx * local.w, local.y + fy * local.h);
        return Vertex{p.x, p.y, uv.x + fx * uv.w, uv.y + (1 - fy) * uv.h, r, g, b, c.a};
    };
    std::vector<float> ts{0.f};
    for (float corner : {0.125f, 0.375f, 0.625f, 0.875f})
        if (corner < amount) ts.push_back(corner);
    ts.push_back(amount);
    Vertex centre = vertex({0, 0});
    for (size_t i = 0; i + 1 < ts.size(); ++i) {
        Vertex v[3] = {centre, vertex(point(ts[i])), vertex(point(ts[i + 1]))};
        Triangles(tex, v, 3);
    }
}

int Renderer::FitPixels(const std::string& text, int basePx, bool bold, int wrap, float boxW,
                        float boxH) {
    if (basePx <= kMinReadablePixels) return basePx;
    auto key = std::make_tuple(text, basePx, bold, wrap, int(boxW), int(boxH));
    if (auto it = fits_.find(key); it != fits_.end()) return it->second;
    if (fits_.size() > 4096) fits_.clear();
    const int minPx = std::max(kMinReadablePixels, int(std::ceil(float(basePx) * kMinShrink)));
    auto measure = [&](int px) {
        int s[2] = {0, 0};
        skarnel_text_measure(text.c_str(), px, bold, wrap, s);
        return std::pair<float, float>{float(s[0]), float(s[1])};
    };
    // A wrapped text fits by height (its lines break at the width); one line by width.
    auto fits = [&](int px) {
        auto [w, h] = measure(px);
        return wrap > 0 ? h <= boxH + 0.5f : w <= boxW + 0.5f;
    };
    int px = basePx;
    if (!fits(px)) {
        if (wrap == 0) {
            float w = measure(px).first;
            if (w > 0) px = std::min(px - 1, int(std::floor(float(px) * boxW / w)));
        }
        px = std::max(px, minPx);
        while (px > minPx && !fits(px)) --px;
    }
    fits_[key] = px;
    return px;
}

const Renderer::Text* Renderer::TextTexture(const std::string& text, int px, bool bold, int wrap,
                                            int align) {
    if (text.empty() || px <= 0) return nullptr;
    auto key = std::make_tuple(text, px, bold, wrap, align);
    auto it = texts_.find(key);
    if (it == texts_.end()) {
        int size[2] = {0, 0};
        Text t;
        t.texture = skarnel_text_texture(text.c_str(), px, bold, wrap, align, size);
        t.w = size[0];
        t.h = size[1];
        it = texts_.emplace(key, t).first;
    }
    it->second.lastUsed = frame_;
    return &it->second;
}

void Renderer::DrawLabel(const DrawItem& item) {
    const engine::Label* label = item.label;
    if (!label || label->text.empty() || label->fontSize <= 0) return;
    const float unitPx = std::sqrt(item.c * item.c + item.d * item.d) * ppu_;
    const float wanted = float(label->fontSize) * unitPx;
    if (wanted < 2.f) return;
    const int basePx = std::min(kMaxTextPixels, int(std::lround(wanted)));
    const float unitsPerPx = float(label->fontSize) / float(basePx);
    const int wrap = label->wrap ? std::max(1, int(std::floor(item.local.w / unitsPerPx))) : 0;
    const int px = FitPixels(label->text, basePx, label->bold, wrap, item.local.w / unitsPerPx,
                             item.local.h / unitsPerPx);
    int col = int(label->alignment) % 3, row = int(label->alignment) / 3;
    const Text* t = TextTexture(label->text, px, label->bold, wrap, col);
    if (!t) return;
    float w = float(t->w) * unitsPerPx, h = float(t->h) * unitsPerPx;
    const Rect& r = item.local;
    float x = col == 0 ? r.x : col == 1 ? r.x + (r.w - w) * 0.5f : r.x + r.w - w;
    float y = row == 0 ? r.y + r.h - h : row == 1 ? r.y + (r.h - h) * 0.5f : r.y;
    auto draw = [&](float ox, float oy, Color c) {
        if (c.a <= 0) return;
        Quad(item, {x + ox, y + oy, w, h}, {0, 0, 1, 1}, t->texture, c);
    };
    if (auto* shadow = label->gameObject().GetComponent<engine::Shadow>();
        shadow && shadow->enabled()) {
        Color sc = shadow->effectColor;
        sc.a *= label->color.a;
        if (shadow->outline) {
            const float d = std::fabs(shadow->effectDistance.x), k = d * 0.7071f;
            const float offsets[8][2] = {{d, 0}, {-d, 0}, {0, d},  {0, -d},
                                         {k, k}, {k, -k}, {-k, k}, {-k, -k}};
            for (const auto& o : offsets) draw(o[0], o[1], sc);
        } else {
            draw(shadow->effectDistance.x, shadow->effectDistance.y, sc);
        }
    }
    draw(0, 0, item.color);
}

void Renderer::DrawGui(const engine::GuiLabel& g) {
    const Rect& r = g.screenRect;  // from the top-left corner
    // The projection maps world units; an identity item at the camera with
    // one unit a pixel places screen rectangles directly.
    DrawItem screen;
    screen.a = 1 / ppu_;
    screen.d = -1 / ppu_;
    screen.tx = camX_ - width_ * 0.5f / ppu_;
    screen.ty = camY_ + height_ * 0.5f / ppu_;
    if (g.style.background.a > 0)
        Quad(screen, {r.x, r.y, r.w, r.h}, {0, 1, 1, -1}, 0, g.style.background);
    if (g.text.empty() || g.style.fontSize <= 0) return;
    int a = std::clamp(g.style.alignment, 0, 8), col = a % 3, row = a / 3;
    const Text* t = TextTexture(g.text, std::min(kMaxTextPixels, g.style.fontSize), false, 0, col);
    if (!t) return;
    float x = col == 0   ? r.x
              : col == 1 ? r.x + (r.w - float(t->w)) * 0.5f
                         : r.x + r.w - float(t->w);
    float y = row == 0   ? r.y
              : row == 1 ? r.y + (r.h - float(t->h)) * 0.5f
                         : r.y + r.h - float(t->h);
    // y grows downwards here: the quad's "top" in local units is its lower edge.
    Quad(screen, {std::round(x), std::round(y), float(t->w), float(t->h)}, {0, 1, 1, -1},
         t->texture, g.style.textColor);
}

void Renderer::Render(const engine::DrawList& list) {
    if (!program_) return;
    ++frame_;
    Resize();
    float ortho = list.orthographicSize > 1e-6f ? list.orthographicSize : 5.f;
    ppu_ = float(height_) / (2.f * ortho);
    camX_ = list.cameraX;
    camY_ = list.cameraY;
    glViewport(0, 0, width_, height_);
    glDisable(GL_SCISSOR_TEST);
    scissor_ = false;
    glClearColor(list.clearColor.r, list.clearColor.g, list.clearColor.b, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(program_);
    glUniform2f(sizeUniform_, float(width_), float(height_));
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    batchTexture_ = 0;
    const engine::Rect view = engine::ViewRect(camX_, camY_, ortho, width_, height_);
    for (const DrawItem& it : list.world) {
        if (!it.sprite) continue;
        if (!engine::Touches(engine::WorldBounds(it), view)) continue;
        DrawArt(it, it.local, it.sprite->uv, it.color);
    }
    for (const DrawItem& it : list.ui) {
        SetScissor(&it);
        if (it.kind == DrawItem::Kind::Text)
            DrawLabel(it);
        else if (it.kind == DrawItem::Kind::Image)
            DrawImage(it);
        else if (it.sprite)
            DrawArt(it, it.local, it.sprite->uv, it.color);
    }
    SetScissor(nullptr);
    for (const engine::GuiLabel& g : list.gui) DrawGui(g);
    Flush();
    skarnel_mark_frame();
    if (!capturePath_.empty()) {
        static int nextToken = 1;
        int token = nextToken++;
        RememberCapture(token, std::move(captureDone_));
        captureDone_ = nullptr;
        skarnel_capture(capturePath_.c_str(), token);
        capturePath_.clear();
    }
    for (auto it = texts_.begin(); it != texts_.end();) {
        if (frame_ - it->second.lastUsed > kTextIdleFrames) {
            glDeleteTextures(1, &it->second.texture);
            it = texts_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace web

#include "platform/sdl/sdl_renderer.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "engine/engine.h"
#include "engine/log.h"

namespace sdl {

using engine::Color;
using engine::DrawItem;
using engine::Rect;

namespace {

Uint8 Channel(float v) { return Uint8(std::lround(engine::Clamp01(v) * 255.f)); }
SDL_Color ToSdl(Color c) { return {Channel(c.r), Channel(c.g), Channel(c.b), Channel(c.a)}; }

// Texts not drawn for this many frames give their textures back.
constexpr long long kTextIdleFrames = 90;
constexpr size_t kTextCacheSoftLimit = 192;

}  // namespace

View View::Of(const engine::DrawList& list, int width, int height) {
    View v;
    v.width = float(std::max(1, width));
    v.height = float(std::max(1, height));
    float ortho = list.orthographicSize > 1e-6f ? list.orthographicSize : 5.f;
    v.pixelsPerUnit = v.height / (2.f * ortho);
    v.cameraX = list.cameraX;
    v.cameraY = list.cameraY;
    return v;
}

Renderer::Renderer(SDL_Renderer* renderer, RendererOptions options)
    : renderer_(renderer), options_(std::move(options)) {
    if (!options_.art)
        options_.art = [](const std::string& id) { return engine::Sprites().ArtText(id); };
    SDL_RendererInfo info;
    if (renderer_ && SDL_GetRendererInfo(renderer_, &info) == 0) {
        if (info.max_texture_width > 0) options_.maxTextureSide = std::min(options_.maxTextureSide, info.max_texture_width);
        if (info.max_texture_height > 0)
            options_.maxTextureSide = std::min(options_.maxTextureSide, info.max_texture_height);
    }
}

Renderer::~Renderer() {
    for (auto& [_, t] : art_)
        if (t.texture) SDL_DestroyTexture(t.texture);
    for (auto& [_, t] : texts_)
        if (t.texture) SDL_DestroyTexture(t.texture);
    if (renderer_) SDL_DestroyRenderer(renderer_);
}

SDL_Point Renderer::OutputSize() const {
    SDL_Point s{0, 0};
    if (renderer_) SDL_GetRendererOutputSize(renderer_, &s.x, &s.y);
    return s;
}

int Renderer::width() const { return OutputSize().x; }
int Renderer::height() const { return OutputSize().y; }

// ---- textures -------------------------------------------------------------------

const Renderer::Texture* Renderer::Art(const std::string& id) {
    auto it = art_.find(id);
    if (it != art_.end()) return it->second.texture ? &it->second : nullptr;
    Texture& t = art_[id];  // a failure is remembered too: one error line per texture
    const std::string* svg = options_.art(id);
    if (!svg) {
        engine::Log::Error("no art for texture \"" + id + "\"");
        return nullptr;
    }
    if (options_.artPixelsPerUnit <= 0) options_.artPixelsPerUnit = std::max(72.f, float(height()) / 10.f * 1.25f);
    engine::Vec2 size = engine::Sprites().TextureSize(id);
    float w = std::max(1.f, size.x * options_.artPixelsPerUnit);
    float h = std::max(1.f, size.y * options_.artPixelsPerUnit);
    float side = float(options_.maxTextureSide);
    if (w > side || h > side) {
        float k = side / std::max(w, h);
        w *= k;
        h *= k;
    }
    SDL_RWops* rw = SDL_RWFromConstMem(svg->data(), int(svg->size()));
    SDL_Surface* s = rw ? IMG_LoadSizedSVG_RW(rw, int(std::lround(w)), int(std::lround(h))) : nullptr;
    if (rw) SDL_RWclose(rw);
    if (!s) {
        engine::Log::Error("cannot rasterise art \"" + id + "\": " + IMG_GetError());
        return nullptr;
    }
    t.texture = SDL_CreateTextureFromSurface(renderer_, s);
    t.w = s->w;
    t.h = s->h;
    SDL_FreeSurface(s);
    if (!t.texture) {
        engine::Log::Error("cannot make a texture of art \"" + id + "\": " + SDL_GetError());
        return nullptr;
    }
    SDL_SetTextureBlendMode(t.texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t.texture, SDL_ScaleModeLinear);
    return &t;
}

const Renderer::Texture* Renderer::Text(const std::string& text, int pixelSize, bool bold, int wrapWidth,
                                        TextAlign align) {
    // Colour is not part of the key: glyphs are white and tinted when drawn.
    std::string key = text;
    key += '\x1f';
    key += std::to_string(pixelSize) + (bold ? "b" : "r") + std::to_string(wrapWidth) + char('0' + int(align));
    auto it = texts_.find(key);
    if (it != texts_.end()) {
        it->second.lastUsed = frame_;
        return it->second.texture ? &it->second : nullptr;
    }
    Texture& t = texts_[key];
    t.lastUsed = frame_;
    SDL_Surface* s = fonts_.Render(text, pixelSize, bold, wrapWidth, align);
    if (!s) return nullptr;
    t.texture = SDL_CreateTextureFromSurface(renderer_, s);
    t.w = s->w;
    t.h = s->h;
    SDL_FreeSurface(s);
    if (!t.texture) return nullptr;
    SDL_SetTextureBlendMode(t.texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t.texture, SDL_ScaleModeLinear);
    return &t;
}

void Renderer::EvictTexts() {
    if (texts_.size() <= kTextCacheSoftLimit && frame_ % 60 != 0) return;
    for (auto it = texts_.begin(); it != texts_.end();) {
        if (frame_ - it->second.lastUsed > kTextIdleFrames) {
            if (it->second.texture) SDL_DestroyTexture(it->second.texture);
            it = texts_.erase(it);
        } else {
            ++it;
        }
    }
}

// ---- geometry -------------------------------------------------------------------

SDL_FPoint Renderer::Project(const DrawItem& it, float lx, float ly) const {
    float wx = it.a * lx + it.c * ly + it.tx;
    float wy = it.b * lx + it.d * ly + it.ty;
    return view_.ToPixel(wx, wy);
}

void Renderer::Quad(const DrawItem& item, Rect l, Rect uv, SDL_Texture* texture, SDL_Color color) {
    // uv is in texture space, origin top-left: its top edge goes with the quad's top.
    float u0 = uv.x, v0 = uv.y, u1 = uv.x + uv.w, v1 = uv.y + uv.h;
    SDL_Vertex v[4];
    v[0] = {Project(item, l.x, l.y + l.h), color, {u0, v0}};        // top-left
    v[1] = {Project(item, l.x + l.w, l.y + l.h), color, {u1, v0}};  // top-right
    v[2] = {Project(item, l.x + l.w, l.y), color, {u1, v1}};        // bottom-right
    v[3] = {Project(item, l.x, l.y), color, {u0, v1}};              // bottom-left
    static const int indices[6] = {0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(renderer_, texture, v, 4, indices, 6);
}

bool Renderer::Hidden(const DrawItem& item) const {
    // Long scroll views hold many items out of sight; skipping them also spares
    // rendering their texts. Text may overflow its box, so it gets a margin.
    const Rect& l = item.local;
    float mx = item.kind == DrawItem::Kind::Text ? l.w : 0, my = item.kind == DrawItem::Kind::Text ? l.h : 0;
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    for (auto [lx, ly] : {std::pair{l.x - mx, l.y - my}, {l.x + l.w + mx, l.y - my}, {l.x - mx, l.y + l.h + my},
                          {l.x + l.w + mx, l.y + l.h + my}}) {
        SDL_FPoint p = Project(item, lx, ly);
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    float cx0 = 0, cy0 = 0, cx1 = view_.width, cy1 = view_.height;
    if (item.clip) {
        cx0 = std::max(cx0, item.clipRect.x);
        cx1 = std::min(cx1, item.clipRect.x + item.clipRect.w);
        cy0 = std::max(cy0, view_.height - (item.clipRect.y + item.clipRect.h));
        cy1 = std::min(cy1, view_.height - item.clipRect.y);
    }
    return x1 < cx0 || x0 > cx1 || y1 < cy0 || y0 > cy1;
}

void Renderer::SetClip(const DrawItem& item) {
    bool same = item.clip == clipping_ && (!item.clip || item.clipRect == clip_);
    if (same) return;
    clipping_ = item.clip;
    clip_ = item.clipRect;
    if (!item.clip) {
        SDL_RenderSetClipRect(renderer_, nullptr);
        return;
    }
    // Clip rectangles come with the origin at the lower-left corner.
    int x0 = int(std::floor(clip_.x)), x1 = int(std::ceil(clip_.x + clip_.w));
    int top = int(std::floor(view_.height - (clip_.y + clip_.h))), bottom = int(std::ceil(view_.height - clip_.y));
    SDL_Rect r{x0, top, std::max(0, x1 - x0), std::max(0, bottom - top)};
    if (r.w == 0 || r.h == 0) r = {-1, -1, 1, 1};  // an empty view shows nothing
    SDL_RenderSetClipRect(renderer_, &r);
}

void Renderer::DrawSprite(const DrawItem& item) {
    if (!item.sprite) return;
    const Texture* t = Art(item.sprite->texture);
    if (!t) return;
    Quad(item, item.local, item.sprite->uv, t->texture, ToSdl(item.color));
}

void Renderer::DrawImage(const DrawItem& item) {
    const engine::Image* img = item.image;
    SDL_Color color = ToSdl(item.color);
    if (color.a == 0) return;
    Rect local = item.local;
    Rect uv{0, 0, 1, 1};
    const Texture* tex = nullptr;
    if (item.sprite) {
        tex = Art(item.sprite->texture);
        if (!tex) return;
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
    if (img && img->type == engine::Image::Type::Filled) {
        float amount = engine::Clamp01(img->fillAmount);
        if (amount <= 0) return;
        if (img->fillMethod == engine::Image::FillMethod::Radial360) {
            if (amount < 1) {
                DrawRadial(item, tex, local, uv, color, amount);
                return;
            }
        } else {
            local.w *= amount;
            uv.w *= amount;
        }
    }
    Quad(item, local, uv, tex ? tex->texture : nullptr, color);
}

void Renderer::DrawRadial(const DrawItem& item, const Texture* tex, Rect local, Rect uv, SDL_Color color,
                          float amount) {
    // Clockwise from the bottom, in the rectangle's own normalised square, so
    // that a wide rectangle fills by the same fractions as a square one.
    auto point = [&](float t) {
        float ang = (-90.f - t * 360.f) * engine::kDeg2Rad;
        float dx = std::cos(ang), dy = std::sin(ang);
        float m = std::max(std::fabs(dx), std::fabs(dy));
        return engine::Vec2{dx / m, dy / m};
    };
    std::vector<float> ts{0.f};
    for (float corner : {0.125f, 0.375f, 0.625f, 0.875f})
        if (corner < amount) ts.push_back(corner);
    ts.push_back(amount);
    auto vertex = [&](engine::Vec2 n) {
        float fx = (n.x + 1) * 0.5f, fy = (n.y + 1) * 0.5f;
        SDL_Vertex v;
        v.position = Project(item, local.x + fx * local.w, local.y + fy * local.h);
        v.color = color;
        v.tex_coord = {uv.x + fx * uv.w, uv.y + (1 - fy) * uv.h};
        return v;
    };
    std::vector<SDL_Vertex> verts{vertex({0, 0})};
    std::vector<int> idx;
    for (float t : ts) verts.push_back(vertex(point(t)));
    for (int i = 1; i + 1 < int(verts.size()); ++i) {
        idx.push_back(0);
        idx.push_back(i);
        idx.push_back(i + 1);
    }
    SDL_RenderGeometry(renderer_, tex ? tex->texture : nullptr, verts.data(), int(verts.size()), idx.data(),
                       int(idx.size()));
}

void Renderer::DrawLabel(const DrawItem& item) {
    const engine::Label* label = item.label;
    const LabelFit fit = fitter_.Fit(item, view_);
    if (!fit.visible) return;
    // Drawn at fit.px (smaller than designed when the text is too long for its
    // box) but placed at the designed scale, so a shrunk text stays sharp.
    const float wanted = fit.wantedPx;
    const int px = fit.basePx;
    const float unitsPerPx = fit.unitsPerPx;
    int col = int(label->alignment) % 3, row = int(label->alignment) / 3;
    TextAlign align = col == 0 ? TextAlign::Left : col == 1 ? TextAlign::Center : TextAlign::Right;
    const Texture* t = Text(label->text, fit.px, label->bold, fit.wrap, align);
    if (!t) return;

    float w = float(t->w) * unitsPerPx, h = float(t->h) * unitsPerPx;
    const Rect& r = item.local;
    float x = col == 0 ? r.x : col == 1 ? r.x + (r.w - w) * 0.5f : r.x + r.w - w;
    float y = row == 0 ? r.y + r.h - h : row == 1 ? r.y + (r.h - h) * 0.5f : r.y;

    auto draw = [&](float ox, float oy, Color c) {
        SDL_Color col8 = ToSdl(c);
        if (col8.a == 0) return;
        bool upright = item.b == 0 && item.c == 0 && item.a > 0 && item.d > 0;
        if (upright && std::fabs(wanted - float(px)) <= 0.51f) {
            // Drawn at the size it was rendered at, on whole pixels, glyphs stay
            // sharp; being off by under half a pixel of font size does not show.
            SDL_FPoint tl = Project(item, x + ox, y + oy + h);
            SDL_Rect dst{int(std::lround(tl.x)), int(std::lround(tl.y)), t->w, t->h};
            SDL_SetTextureColorMod(t->texture, col8.r, col8.g, col8.b);
            SDL_SetTextureAlphaMod(t->texture, col8.a);
            SDL_RenderCopy(renderer_, t->texture, nullptr, &dst);
            SDL_SetTextureColorMod(t->texture, 255, 255, 255);
            SDL_SetTextureAlphaMod(t->texture, 255);
            return;
        }
        Quad(item, {x + ox, y + oy, w, h}, {0, 0, 1, 1}, t->texture, col8);
    };
    if (auto* shadow = label->gameObject().GetComponent<engine::Shadow>(); shadow && shadow->enabled()) {
        Color sc = shadow->effectColor;
        sc.a *= label->color.a;
        if (shadow->outline) {
            const float r = std::fabs(shadow->effectDistance.x), k = r * 0.7071f;
            for (auto [ox, oy] : {std::pair{r, 0.f}, {-r, 0.f}, {0.f, r}, {0.f, -r}, {k, k}, {k, -k}, {-k, k}, {-k, -k}})
                draw(ox, oy, sc);
        } else {
            draw(shadow->effectDistance.x, shadow->effectDistance.y, sc);
        }
    }
    draw(0, 0, item.color);
}

void Renderer::DrawGui(const engine::GuiLabel& g) {
    const engine::Rect& r = g.screenRect;  // from the top-left corner here
    if (g.style.background.a > 0) {
        SDL_Color bg = ToSdl(g.style.background);
        SDL_SetRenderDrawColor(renderer_, bg.r, bg.g, bg.b, bg.a);
        SDL_FRect fr{r.x, r.y, r.w, r.h};
        SDL_RenderFillRectF(renderer_, &fr);
    }
    if (g.text.empty() || g.style.fontSize <= 0) return;
    int col = std::clamp(g.style.alignment, 0, 8) % 3, row = std::clamp(g.style.alignment, 0, 8) / 3;
    TextAlign align = col == 0 ? TextAlign::Left : col == 1 ? TextAlign::Center : TextAlign::Right;
    const Texture* t = Text(g.text, std::min(kMaxTextPixels, g.style.fontSize), false, 0, align);
    if (!t) return;
    float x = col == 0 ? r.x : col == 1 ? r.x + (r.w - float(t->w)) * 0.5f : r.x + r.w - float(t->w);
    float y = row == 0 ? r.y : row == 1 ? r.y + (r.h - float(t->h)) * 0.5f : r.y + r.h - float(t->h);
    SDL_Color c = ToSdl(g.style.textColor);
    SDL_SetTextureColorMod(t->texture, c.r, c.g, c.b);
    SDL_SetTextureAlphaMod(t->texture, c.a);
    SDL_Rect dst{int(std::lround(x)), int(std::lround(y)), t->w, t->h};
    SDL_RenderCopy(renderer_, t->texture, nullptr, &dst);
    SDL_SetTextureColorMod(t->texture, 255, 255, 255);
    SDL_SetTextureAlphaMod(t->texture, 255);
}

// ---- the frame ------------------------------------------------------------------

void Renderer::Render(const engine::DrawList& list) {
    if (!renderer_) return;
    ++frame_;
    const SDL_Point size = OutputSize();
    view_ = View::Of(list, size.x, size.y);
    clipping_ = false;
    SDL_RenderSetClipRect(renderer_, nullptr);
    // Untextured quads (plain panels, dimmers) blend with what is behind them.
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_Color clear = ToSdl(list.clearColor);
    SDL_SetRenderDrawColor(renderer_, clear.r, clear.g, clear.b, 255);
    SDL_RenderClear(renderer_);

    for (const DrawItem& it : list.world) DrawSprite(it);
    for (const DrawItem& it : list.ui) {
        if (Hidden(it)) continue;
        SetClip(it);
        if (it.kind == DrawItem::Kind::Text)
            DrawLabel(it);
        else if (it.kind == DrawItem::Kind::Image)
            DrawImage(it);
        else
            DrawSprite(it);
    }
    clipping_ = false;
    SDL_RenderSetClipRect(renderer_, nullptr);
    for (const engine::GuiLabel& g : list.gui) DrawGui(g);

    if (!capturePath_.empty()) {
        std::string path = std::move(capturePath_);
        capturePath_.clear();
        auto done = std::move(captureDone_);
        captureDone_ = nullptr;
        bool written = Capture(path);  // before presenting: the back buffer is undefined after
        if (done) done(written);
    }
    SDL_RenderPresent(renderer_);
    EvictTexts();
}

bool Renderer::Capture(const std::string& path) {
    const SDL_Point size = OutputSize();
    int w = size.x, h = size.y;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 24, SDL_PIXELFORMAT_RGB24);
    if (!s) {
        engine::Log::Error(std::string("screenshot failed: ") + SDL_GetError());
        return false;
    }
    bool ok = SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB24, s->pixels, s->pitch) == 0;
    if (ok) {
        std::error_code ec;
        auto parent = std::filesystem::path(path).parent_path();
        if (!parent.empty()) std::filesystem::create_directories(parent, ec);
        ok = IMG_SavePNG(s, path.c_str()) == 0;
    }
    if (ok)
        engine::Log::Debug("screenshot saved: " + path);
    else
        engine::Log::Error("screenshot failed: " + path + ": " + SDL_GetError());
    SDL_FreeSurface(s);
    return ok;
}

}  // namespace sdl

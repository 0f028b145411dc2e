// Drawing the planned frame through the backend, one pass per damaged box.
#include <algorithm>
#include <array>
#include <cmath>

#include "engine/engine.h"
#include "render/painter.h"

namespace render {

using engine::Color;
using engine::DrawItem;
using engine::Rect;

// Applies the item's affine transform, with (a, b) as the image of local x and (c, d) of local y,
// then lets view_ turn the world point into pixels. MakeBackdrop swaps view_ while it draws, so
// the same call then lands in the picture's pixels instead of the screen's.
Point Painter::Project(const DrawItem& it, float lx, float ly) const {
    float wx = it.a * lx + it.c * ly + it.tx;
    float wy = it.b * lx + it.d * ly + it.ty;
    return view_.ToPixel(wx, wy);
}

// The shift that puts the top-left corner of the item's whole local rectangle on a whole pixel: a
// corner at (10.4, 20.7) gives (-0.4, 0.3). Turned or skewed items stay where they are, since no
// single shift would align their edges.
Point Painter::SnapOffset(const DrawItem& it) const {
    if (!it.snap || it.b != 0 || it.c != 0) return {0, 0};
    Point p = Project(it, it.local.x, it.local.y + it.local.h);
    return {std::round(p.x) - p.x, std::round(p.y) - p.y};
}

// Draws one local rectangle of an item as two triangles. Texture 0 stands for plain colour. The
// corners are projected one by one, so turned and skewed items need no path of their own.
void Painter::Quad(const DrawItem& item, Rect l, Rect uv, TextureId texture, Blend blend,
                   Rgba8 color) {
    // uv is in texture space, origin top-left: its top edge goes with the quad's top.
    float u0 = uv.x, v0 = uv.y, u1 = uv.x + uv.w, v1 = uv.y + uv.h;
    Vertex v[4];
    v[0] = {Project(item, l.x, l.y + l.h), color, {u0, v0}};        // top-left
    v[1] = {Project(item, l.x + l.w, l.y + l.h), color, {u1, v0}};  // top-right
    v[2] = {Project(item, l.x + l.w, l.y), color, {u1, v1}};        // bottom-right
    v[3] = {Project(item, l.x, l.y), color, {u0, v1}};              // bottom-left
    // The offset comes from item.local, not from l: a part cropped out of the item moves exactly
    // as far as the whole would.
    if (item.snap) {
        Point d = SnapOffset(item);
        for (Vertex& x : v) {
            x.position.x += d.x;
            x.position.y += d.y;
        }
    }
    static const int indices[6] = {0, 1, 2, 0, 2, 3};
    backend_.Geometry(texture, blend, v, 4, indices, 6);
    Point p[4] = {v[0].position, v[1].position, v[2].position, v[3].position};
    CountShaded(p, 4);
}

// Adds to shaded_, from which Draw works out the frame's overdraw. The loop sums twice the signed
// area, hence the fabs and the half. A 100 by 50 quad with its left half outside area_ has area
// 5000, and 50 * 50 / 5000 of it counts: 2500.
void Painter::CountShaded(const Point* p, int n) {
    // The polygon's area, scaled by the share of its bounds that is on screen:
    // exact for upright quads, close enough for turned ones.
    float area = 0, x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (int i = 0; i < n; ++i) {
        const Point& a = p[i];
        const Point& b = p[(i + 1) % n];
        area += a.x * b.y - b.x * a.y;
        x0 = std::min(x0, a.x);
        x1 = std::max(x1, a.x);
        y0 = std::min(y0, a.y);
        y1 = std::max(y1, a.y);
    }
    float box = (x1 - x0) * (y1 - y0);
    // A polygon with flat bounds shades nothing, and its zero box must not reach the division
    // below.
    if (box <= 0) return;
    float vx = std::max(0.f, std::min(x1, float(area_.x1)) - std::max(x0, float(area_.x0)));
    float vy = std::max(0.f, std::min(y1, float(area_.y1)) - std::max(y0, float(area_.y0)));
    shaded_ += double(std::fabs(area) * 0.5f) * double(vx * vy / box);
}

void Painter::CountShaded(const PixelRect& r) {
    Point p[4] = {{float(r.x), float(r.y)},
                  {float(r.x + r.w), float(r.y)},
                  {float(r.x + r.w), float(r.y + r.h)},
                  {float(r.x), float(r.y + r.h)}};
    CountShaded(p, 4);
}

// Passes a clip on only when it differs from the one in force; null means no clip. Code that calls
// backend_.SetClip directly must put clipping_ right as well, as MakeBackdrop does, or a later
// call here may be skipped wrongly.
void Painter::ApplyClip(const PixelRect* rect) {
    if (!rect && !clipping_) return;
    if (rect && clipping_ && *rect == clip_) return;
    clipping_ = rect != nullptr;
    if (rect) clip_ = *rect;
    backend_.SetClip(rect);
}

// Sets the clip for one interface item: its own rectangle, the damaged box being drawn, or where
// they overlap. An item clipped to x 10 to 50 in a box from 40 to 100 is drawn from 40 to 50 only.
void Painter::SetClip(const DrawItem& item) {
    if (!item.clip && !regional_) {
        ApplyClip(nullptr);
        return;
    }
    PixelRect r = item.clip ? ClipPixels(item) : PixelRect{};
    if (regional_) {
        PixelRect area{area_.x0, area_.y0, area_.x1 - area_.x0, area_.y1 - area_.y0};
        if (!item.clip)
            r = area;
        else {
            const PixelBox cut = PixelBox{r.x, r.y, r.x + r.w, r.y + r.h}.Intersect(area_);
            r = cut.Empty() ? PixelRect{}
                            : PixelRect{cut.x0, cut.y0, cut.x1 - cut.x0, cut.y1 - cut.y0};
        }
    }
    // One pixel just outside the top-left corner, so no pixel of the output lies in it. Null would
    // not do here, because it lifts the clip altogether.
    if (r.w <= 0 || r.h <= 0) r = {-1, -1, 1, 1};  // an empty view shows nothing
    ApplyClip(&r);
}

void Painter::DrawSprite(const DrawItem& item) {
    if (!item.sprite) return;
    DrawArt(item, item.local, item.sprite->uv, ToRgba(item.color));
}

// Draws the sprite's colour stops as a vertical gradient, offset 0 at the top edge and 1 at the
// bottom, each stop multiplied by the tint. Blending is left out only if the tint and all the
// stops are opaque.
void Painter::DrawFill(const DrawItem& item, Rect l, Rgba8 tint) {
    const auto& stops = item.sprite->fill;
    bool opaque = tint.a == 255;
    for (const auto& s : stops) opaque = opaque && s.color.a >= 1.f;
    auto colour = [&](Color c) {
        return ToRgba({c.r * float(tint.r) / 255.f, c.g * float(tint.g) / 255.f,
                       c.b * float(tint.b) / 255.f, c.a * float(tint.a) / 255.f});
    };
    // One band per pair of stops, colours interpolated between its edges.
    std::array<Vertex, 64> v;
    // Each band takes six indices, so 96 hold 16 bands, which is 17 stops.
    std::array<int, 96> idx;
    int nv = 0, ni = 0;
    for (size_t i = 0; i < stops.size() && nv + 2 <= int(v.size()); ++i) {
        float y = l.y + l.h * (1 - engine::Clamp01(stops[i].offset));
        Rgba8 c = colour(stops[i].color);
        v[size_t(nv)] = {Project(item, l.x, y), c, {0, 0}};
        v[size_t(nv) + 1] = {Project(item, l.x + l.w, y), c, {0, 0}};
        // The first stop only lays down an edge; each later one closes a band with the edge before
        // it. At nv = 2 the triangles are 0, 1, 3 and 0, 3, 2.
        if (nv >= 2 && ni + 6 <= int(idx.size())) {
            for (int k : {nv - 2, nv - 1, nv + 1, nv - 2, nv + 1, nv}) idx[size_t(ni++)] = k;
        }
        nv += 2;
    }
    // With fewer than two stops there is no band, so nothing is drawn or counted.
    if (ni == 0) return;
    backend_.Geometry(0, opaque ? Blend::None : Blend::Alpha, v.data(), nv, idx.data(), ni);
    // The bands between the first and the last stop: the rest is not drawn.
    float top = engine::Clamp01(stops.front().offset),
          bottom = engine::Clamp01(stops.back().offset);
    // Offsets run down while local y runs up, hence 1 - bottom. Stops from 0.25 to 0.75 in a
    // height of 100 give a band starting at l.y + 25 and 50 high.
    Rect band{l.x, l.y + l.h * (1 - bottom), l.w, l.h * (bottom - top)};
    Point p[4] = {Project(item, band.x, band.y), Project(item, band.x + band.w, band.y),
                  Project(item, band.x + band.w, band.y + band.h),
                  Project(item, band.x, band.y + band.h)};
    CountShaded(p, 4);
}

// The gradient goes first and the texture over it, so a sprite may have either or both. Art
// without a texture yet leaves just the gradient.
void Painter::DrawArt(const DrawItem& item, Rect local, Rect uv, Rgba8 color) {
    const engine::Sprite& s = *item.sprite;
    if (!s.fill.empty()) DrawFill(item, local, color);
    Art* t = s.texture.empty() ? nullptr : ArtEntry(s.texture);
    if (!t || !t->texture) return;
    Rect part;
    if (!PaintedQuad(*t, s, local, uv, part, uv)) return;
    // Opaque art is copied, not blended: the same pixels for less work.
    bool blend = !(t->opaque && color.a == 255);
    t->blending = blend;
    Quad(item, part, uv, t->texture, blend ? Blend::Alpha : Blend::None, color);
}

Rect Painter::ImageRect(const DrawItem& item) {
    Rect local = item.local;
    const engine::Image* img = item.image;
    if (item.sprite && img && img->preserveAspect && item.sprite->size.y > 0 && local.h > 0) {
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
    return local;
}

void Painter::DrawImage(const DrawItem& item) {
    const engine::Image* img = item.image;
    Rgba8 color = ToRgba(item.color);
    if (color.a == 0) return;
    Rect local = ImageRect(item);
    Rect uv{0, 0, 1, 1};
    const Art* tex = nullptr;
    if (item.sprite) uv = item.sprite->uv;
    if (item.sprite && (!img || img->type != engine::Image::Type::Filled)) {
        DrawArt(item, local, uv, color);
        return;
    }
    if (item.sprite) {
        tex = MadeArtOf(item.sprite->texture);
        if (!tex) return;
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
    // A picture keeps the blending its last whole drawing chose.
    Quad(item, local, uv, tex ? tex->texture : 0,
         !tex || tex->blending ? Blend::Alpha : Blend::None, color);
}

void Painter::DrawRadial(const DrawItem& item, const Art* tex, Rect local, Rect uv, Rgba8 color,
                         float amount) {
    // Clockwise from the bottom, in the rectangle's own normalised square, so
    // that a wide rectangle fills by the same fractions as a square one.
    auto point = [&](float t) {
        float ang = (-90.f - t * 360.f) * engine::kDeg2Rad;
        float dx = std::cos(ang), dy = std::sin(ang);
        // Dividing by the larger component pushes the point from the circle out to the square's
        // edge: t = 0.125 gives (-1, -1), the bottom-left corner.
        float m = std::max(std::fabs(dx), std::fabs(dy));
        return engine::Vec2{dx / m, dy / m};
    };
    // Room for the start, four corners and the end. Each corner passed needs its own point, or the
    // fan would cut straight across it. An amount of 0.5 gives 0, 0.125, 0.375 and 0.5, so three
    // triangles.
    std::array<float, 6> ts{0.f};
    size_t nt = 1;
    for (float corner : {0.125f, 0.375f, 0.625f, 0.875f})
        if (corner < amount) ts[nt++] = corner;
    ts[nt++] = amount;
    auto vertex = [&](engine::Vec2 n) {
        float fx = (n.x + 1) * 0.5f, fy = (n.y + 1) * 0.5f;
        Vertex v;
        v.position = Project(item, local.x + fx * local.w, local.y + fy * local.h);
        v.color = color;
        v.tex = {uv.x + fx * uv.w, uv.y + (1 - fy) * uv.h};
        return v;
    };
    std::vector<Vertex>& verts = radial_;
    // Vertex 0 is the centre, shared by every triangle of the fan.
    verts.assign(1, vertex({0, 0}));
    std::vector<int>& idx = radialIndices_;
    idx.clear();
    for (size_t i = 0; i < nt; ++i) verts.push_back(vertex(point(ts[i])));
    for (int i = 1; i + 1 < int(verts.size()); ++i) {
        idx.push_back(0);
        idx.push_back(i);
        idx.push_back(i + 1);
    }
    backend_.Geometry(tex ? tex->texture : 0, !tex || tex->blending ? Blend::Alpha : Blend::None,
                      verts.data(), int(verts.size()), idx.data(), int(idx.size()));
    for (size_t i = 0; i + 2 < idx.size(); i += 3) {
        Point tri[3] = {verts[size_t(idx[i])].position, verts[size_t(idx[i + 1])].position,
                        verts[size_t(idx[i + 2])].position};
        CountShaded(tri, 3);
    }
}

// Draws the shadow or outline copies first and the text last, so the text lies on top. The layout
// must carry a texture, as it is read without a test.
void Painter::DrawLabel(const DrawItem& item, const LabelLayout& layout) {
    const engine::Label* label = item.label;
    const Text* t = layout.texture;
    const float wanted = layout.wanted, x = layout.x, y = layout.y, w = layout.w, h = layout.h;
    const int px = layout.px;
    auto draw = [&](float ox, float oy, Color c) {
        Rgba8 col8 = ToRgba(c);
        if (col8.a == 0) return;
        // A mirrored item has a negative a or d. Copy takes just an upright rectangle and would
        // lose the mirroring, so such text goes through Quad.
        bool upright = item.b == 0 && item.c == 0 && item.a > 0 && item.d > 0;
        if (upright && std::fabs(wanted - float(px)) <= 0.51f) {
            // Drawn at the size it was rendered at, on whole pixels, glyphs stay
            // sharp; being off by under half a pixel of font size does not show.
            Point tl = Project(item, x + ox, y + oy + h);
            PixelRect dst{int(std::lround(tl.x)), int(std::lround(tl.y)), t->w, t->h};
            backend_.Copy(t->texture, dst, col8);
            CountShaded(dst);
            return;
        }
        Quad(item, {x + ox, y + oy, w, h}, {0, 0, 1, 1}, t->texture, Blend::Alpha, col8);
    };
    if (auto* shadow = label->gameObject().GetComponent<engine::Shadow>();
        shadow && shadow->enabled()) {
        Color sc = shadow->effectColor;
        sc.a *= label->color.a;
        if (shadow->outline) {
            // Eight copies at the same distance all round: for r = 2 the diagonal ones move by
            // about 1.41 on each axis. Only effectDistance.x sets the width of an outline.
            const float r = std::fabs(shadow->effectDistance.x), k = r * 0.7071f;
            for (auto [ox, oy] : {std::pair{r, 0.f},
                                  {-r, 0.f},
                                  {0.f, r},
                                  {0.f, -r},
                                  {k, k},
                                  {k, -k},
                                  {-k, k},
                                  {-k, -k}})
                draw(ox, oy, sc);
        } else {
            draw(shadow->effectDistance.x, shadow->effectDistance.y, sc);
        }
    }
    draw(0, 0, item.color);
}

// Alignment counts a three by three grid row by row from the top left: 5 is column 2, row 1, so
// right and middle. Values outside 0 to 8 are clamped to the nearest end.
Point Painter::GuiTextAt(const engine::GuiLabel& g, int w, int h) {
    const engine::Rect& r = g.screenRect;
    const int col = std::clamp(g.style.alignment, 0, 8) % 3,
              row = std::clamp(g.style.alignment, 0, 8) / 3;
    const float x = col == 0   ? r.x
                    : col == 1 ? r.x + (r.w - float(w)) * 0.5f
                               : r.x + r.w - float(w);
    const float y = row == 0   ? r.y
                    : row == 1 ? r.y + (r.h - float(h)) * 0.5f
                               : r.y + r.h - float(h);
    return {x, y};
}

// The rectangle is already in pixels with y running down, so neither Project nor the view takes
// part. The background is drawn even if there is no text texture.
void Painter::DrawGui(const engine::GuiLabel& g) {
    const engine::Rect& r = g.screenRect;  // from the top-left corner here
    if (g.style.background.a > 0) {
        Rgba8 bg = ToRgba(g.style.background);
        backend_.FillRect({r.x, r.y, r.w, r.h}, bg, Blend::Alpha);
        Point p[4] = {{r.x, r.y}, {r.x + r.w, r.y}, {r.x + r.w, r.y + r.h}, {r.x, r.y + r.h}};
        CountShaded(p, 4);
    }
    const Text* t = GuiText(g);
    if (!t) return;
    const auto [x, y] = GuiTextAt(g, t->w, t->h);
    Rgba8 c = ToRgba(g.style.textColor);
    PixelRect dst{int(std::lround(x)), int(std::lround(y)), t->w, t->h};
    backend_.Copy(t->texture, dst, c);
    CountShaded(dst);
}

void Painter::DrawFrame(const engine::DrawList& list, const PixelBox* region) {
    regional_ = region != nullptr;
    area_ = region ? *region : PixelBox{0, 0, int(view_.width), int(view_.height)};
    const PixelRect areaRect{area_.x0, area_.y0, area_.x1 - area_.x0, area_.y1 - area_.y0};
    ApplyClip(region ? &areaRect : nullptr);
    const bool covered = cover_ != SIZE_MAX;
    const bool backdrop = backdrop_.active && !covered;
    if (!covered && !backdrop && (list.world.empty() || !CoversScreen(list.world.front()))) {
        Rgba8 clear = ToRgba(list.clearColor);
        clear.a = 255;
        if (region) {
            // Clearing ignores the clip rectangle: the box is filled instead.
            backend_.FillRect(
                {float(areaRect.x), float(areaRect.y), float(areaRect.w), float(areaRect.h)}, clear,
                Blend::None);
        } else {
            backend_.Clear(clear);
        }
        shaded_ += double(area_.Area());
    }
    if (backdrop && (!region || backdrop_.box.Touches(*region))) {
        // Opaque and over the whole output: it stands for the clear too.
        const PixelBox whole = area_;
        if (hiding_)
            area_ = {whole.x0, std::max(whole.y0, backdrop_.seen.y0), whole.x1,
                     std::min(whole.y1, backdrop_.seen.y1)};
        if (!area_.Empty()) {
            const PixelRect rows{area_.x0, area_.y0, area_.x1 - area_.x0, area_.y1 - area_.y0};
            ApplyClip(region || hiding_ ? &rows : nullptr);
            DrawBackdrop();
        }
        area_ = whole;
    }
    // The orders hold only items that reach the screen: none under a cover,
    // none the backdrop stands for, no UI item left undrawn.
    for (const uint32_t i : worldOrder_) {
        const DrawItem& it = list.world[i];
        const PixelBox& b = boxes_[i];
        if (region && !b.Touches(*region)) continue;
        if (!hiding_ || seen_[i] == b) {
            ApplyClip(region ? &areaRect : nullptr);
            DrawSprite(it);
            continue;
        }
        // Only the rows later art leaves to be seen.
        const PixelBox whole = area_;
        area_ = {whole.x0, std::max(whole.y0, seen_[i].y0), whole.x1,
                 std::min(whole.y1, seen_[i].y1)};
        if (!area_.Empty()) {
            const PixelRect rows{area_.x0, area_.y0, area_.x1 - area_.x0, area_.y1 - area_.y0};
            ApplyClip(&rows);
            DrawSprite(it);
        }
        area_ = whole;
    }
    for (const uint32_t i : uiOrder_) {
        const DrawItem& it = list.ui[i];
        const PixelBox& b = boxes_[list.world.size() + i];
        if (region && !b.Touches(*region)) continue;
        if (i == cover_ && !region && !it.sprite) {
            // A plain, opaque cover of the whole output (the logo's black) is
            // a clear: the cheapest fill, and no shading of its own to make
            // before the first frame can show.
            backend_.Clear(ToRgba(it.color));
            shaded_ += double(area_.Area());
            continue;
        }
        SetClip(it);
        if (it.kind == DrawItem::Kind::Text)
            DrawLabel(it, layouts_[i]);
        else if (it.kind == DrawItem::Kind::Image)
            DrawImage(it);
        else
            DrawSprite(it);
    }
    ApplyClip(region ? &areaRect : nullptr);
    size_t k = list.world.size() + list.ui.size();
    for (const engine::GuiLabel& g : list.gui)
        if (const PixelBox& b = boxes_[k++]; !region || b.Touches(*region)) DrawGui(g);
    regional_ = false;
}

}  // namespace render

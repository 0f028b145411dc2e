// What each frame shows: which items are in view, what later opaque art
// hides, and which pixels changed since the frame before.
#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "render/painter.h"

namespace render {

using engine::Color;
using engine::DrawItem;
using engine::Rect;

bool Painter::Hidden(const DrawItem& item) const {
    // Long scroll views hold many items out of sight; skipping them also spares
    // rendering their texts. Text may overflow its box, so it gets a margin.
    const Rect& l = item.local;
    float mx = item.kind == DrawItem::Kind::Text ? l.w : 0,
          my = item.kind == DrawItem::Kind::Text ? l.h : 0;
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    for (auto [lx, ly] : {std::pair{l.x - mx, l.y - my},
                          {l.x + l.w + mx, l.y - my},
                          {l.x - mx, l.y + l.h + my},
                          {l.x + l.w + mx, l.y + l.h + my}}) {
        Point p = Project(item, lx, ly);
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

PixelRect Painter::ClipPixels(const DrawItem& item) const {
    // Clip rectangles come with the origin at the lower-left corner.
    const Rect& c = item.clipRect;
    int x0 = int(std::floor(c.x)), x1 = int(std::ceil(c.x + c.w));
    int top = int(std::floor(view_.height - (c.y + c.h))),
        bottom = int(std::ceil(view_.height - c.y));
    return {x0, top, std::max(0, x1 - x0), std::max(0, bottom - top)};
}

bool Painter::PaintedQuad(const Art& t, const engine::Sprite& s, Rect local, Rect uv, Rect& part,
                          Rect& tuv) const {
    const Rect& tr = s.textureRect;
    part = {local.x + tr.x * local.w, local.y + (1 - tr.y - tr.h) * local.h, tr.w * local.w,
            tr.h * local.h};
    tuv = uv;
    // The see-through margins of a picture leave every pixel as it was: only
    // the painted part is drawn. (Not in software, whose blits of a part land
    // a pixel apart from those of the whole.)
    const Rect& p = t.painted;
    if (options_.inexactClips || t.opaque || p == Rect{0, 0, 1, 1} || uv.w <= 0 || uv.h <= 0)
        return true;
    float u0 = std::max(uv.x, p.x), u1 = std::min(uv.x + uv.w, p.x + p.w);
    float v0 = std::max(uv.y, p.y), v1 = std::min(uv.y + uv.h, p.y + p.h);
    if (u1 <= u0 || v1 <= v0) return false;
    if (u0 == uv.x && v0 == uv.y && u1 == uv.x + uv.w && v1 == uv.y + uv.h) return true;
    float fx0 = (u0 - uv.x) / uv.w, fx1 = (u1 - uv.x) / uv.w, fy0 = (v0 - uv.y) / uv.h,
          fy1 = (v1 - uv.y) / uv.h;
    // The uv's top edge goes with the quad's top (local y grows upwards).
    part = {part.x + fx0 * part.w, part.y + (1 - fy1) * part.h, (fx1 - fx0) * part.w,
            (fy1 - fy0) * part.h};
    tuv = {u0, v0, u1 - u0, v1 - v0};
    return true;
}

bool Painter::CoversScreen(const DrawItem& item) {
    // Only an upright, opaque quad over the whole output makes clearing useless.
    if (item.kind != DrawItem::Kind::Sprite || !item.sprite || item.b != 0 || item.c != 0)
        return false;
    if (ToRgba(item.color).a != 255) return false;
    const engine::Sprite& s = *item.sprite;
    Rect area;
    if (!s.fill.empty()) {
        for (const auto& st : s.fill)
            if (st.color.a < 1.f) return false;
        float top = engine::Clamp01(s.fill.front().offset),
              bottom = engine::Clamp01(s.fill.back().offset);
        const Rect& l = item.local;
        area = {l.x, l.y + l.h * (1 - bottom), l.w, l.h * (bottom - top)};
    } else {
        const Art* t = MadeArtOf(s.texture);
        if (!t || !t->opaque || s.textureRect != Rect{0, 0, 1, 1}) return false;
        area = item.local;
    }
    return OverWholeOutput(item, area);
}

bool Painter::OverWholeOutput(const DrawItem& item, const Rect& area) const {
    Point a = Project(item, area.x, area.y), b = Project(item, area.x + area.w, area.y + area.h);
    return std::min(a.x, b.x) <= 0 && std::max(a.x, b.x) >= view_.width &&
           std::min(a.y, b.y) <= 0 && std::max(a.y, b.y) >= view_.height;
}

bool Painter::LayoutLabel(const DrawItem& item, LabelLayout& out) {
    const engine::Label* label = item.label;
    const LabelFit fit = fitter_.Fit(item, view_);
    if (!fit.visible) return false;
    // Drawn at fit.px (smaller than designed when the text is too long for its
    // box) but placed at the designed scale, so a shrunk text stays sharp.
    int col = int(label->alignment) % 3, row = int(label->alignment) / 3;
    TextAlign align = col == 0 ? TextAlign::Left : col == 1 ? TextAlign::Center : TextAlign::Right;
    const Text* t = TextOf(fit.text, fit.px, label->bold, fit.wrap, align);
    if (!t) return false;
    float w = float(t->w) * fit.unitsPerPx, h = float(t->h) * fit.unitsPerPx;
    const Rect& r = item.local;
    out.texture = t;
    out.wanted = fit.wantedPx;
    out.px = fit.basePx;
    out.w = w;
    out.h = h;
    out.x = col == 0 ? r.x : col == 1 ? r.x + (r.w - w) * 0.5f : r.x + r.w - w;
    out.y = row == 0 ? r.y + r.h - h : row == 1 ? r.y + (r.h - h) * 0.5f : r.y;
    return true;
}

const Painter::Text* Painter::GuiText(const engine::GuiLabel& g) {
    if (g.text.empty() || g.style.fontSize <= 0) return nullptr;
    int col = std::clamp(g.style.alignment, 0, 8) % 3;
    TextAlign align = col == 0 ? TextAlign::Left : col == 1 ? TextAlign::Center : TextAlign::Right;
    return TextOf(g.text, std::min(kMaxTextPixels, g.style.fontSize), false, 0, align);
}

PixelBox Painter::Box(const DrawItem& item, const Rect& l) const {
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    for (auto [lx, ly] :
         {std::pair{l.x, l.y}, {l.x + l.w, l.y}, {l.x, l.y + l.h}, {l.x + l.w, l.y + l.h}}) {
        Point p = Project(item, lx, ly);
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    const Point d = SnapOffset(item);
    auto px = [](float v) { return int(std::clamp(v, -1e6f, 1e6f)); };
    return {px(std::floor(x0 + d.x)), px(std::floor(y0 + d.y)), px(std::ceil(x1 + d.x)),
            px(std::ceil(y1 + d.y))};
}

PixelBox Painter::ItemBox(const DrawItem& item, const LabelLayout* layout) const {
    PixelBox b;
    if (layout) {
        Rect text{layout->x, layout->y, layout->w, layout->h};
        b = Box(item, text);
        auto* shadow = item.label->gameObject().GetComponent<engine::Shadow>();
        if (shadow && shadow->enabled()) {
            float dx = shadow->effectDistance.x, dy = shadow->effectDistance.y;
            if (shadow->outline) {
                float r = std::fabs(dx);
                b = b.Union(Box(item, {text.x - r, text.y - r, text.w + 2 * r, text.h + 2 * r}));
            } else {
                b = b.Union(Box(item, {text.x + dx, text.y + dy, text.w, text.h}));
            }
        }
    } else if (auto t =
                   item.kind == DrawItem::Kind::Sprite && item.sprite && item.sprite->fill.empty()
                       ? art_.find(item.sprite->texture)
                       : art_.end();
               t != art_.end() && t->second.texture) {
        Rect part, uv;
        if (PaintedQuad(t->second, *item.sprite, item.local, item.sprite->uv, part, uv))
            b = Box(item, part);
    } else {
        b = Box(item, item.local);
    }
    if (item.clip) {
        PixelRect c = ClipPixels(item);
        b = b.Intersect({c.x, c.y, c.x + c.w, c.y + c.h});
    }
    return b;
}

uint64_t Painter::TextureKey(const DrawItem& item, const LabelLayout* layout) const {
    if (layout) return uint64_t(reinterpret_cast<uintptr_t>(layout->texture));
    const bool art = item.sprite && !item.sprite->texture.empty();
    if (!art) return 0;  // a plain fill
    const std::string& id = item.sprite->texture;
    return LookHash().Add(id.data(), id.size()).value();
}

void Painter::GatherByTexture(size_t first, size_t end, std::vector<uint32_t>& order) {
    // Far enough back for a row of buttons and their icons; not so far that
    // a long list costs much.
    constexpr size_t kLookBack = 48;
    order.clear();
    Room(order, end - first);
    auto grown = [](const PixelBox& b) { return PixelBox{b.x0 - 1, b.y0 - 1, b.x1 + 1, b.y1 + 1}; };
    for (size_t j = first; j < end; ++j) {
        const PixelBox& b = boxes_[j];
        if (b.Empty()) continue;  // nothing of it reaches the screen
        const PixelBox reach = grown(b);
        size_t at = order.size();
        for (size_t p = order.size(), seen = 0; p > 0 && seen < kLookBack; --p, ++seen) {
            const size_t q = first + order[p - 1];
            if (keys_[q] == keys_[j]) {
                at = p;
                break;
            }
            if (reach.Touches(boxes_[q])) break;
        }
        order.insert(order.begin() + std::ptrdiff_t(at), uint32_t(j - first));
    }
}

uint64_t Painter::Look(const DrawItem& item, const LabelLayout* layout, bool camera) const {
    LookHash h;
    if (!camera) {
        h.Add(item.tx).Add(item.ty).Add(uint64_t(item.snap));
    } else if (Point d = SnapOffset(item); item.snap && item.b == 0 && item.c == 0) {
        // Only the whole pixel it lands on counts, wherever the camera is.
        Point p = Project(item, item.local.x, item.local.y + item.local.h);
        h.Add(p.x + d.x).Add(p.y + d.y).Add(view_.pixelsPerUnit);
    } else {
        // The camera moves everything it shows, by under a pixel too.
        h.Add(view_.cameraX).Add(view_.cameraY).Add(view_.pixelsPerUnit).Add(item.tx).Add(item.ty);
    }
    if (camera) h.Add(view_.width).Add(view_.height);
    h.Add(uint64_t(item.kind));
    for (float f : {item.a, item.b, item.c, item.d, item.local.x, item.local.y, item.local.w,
                    item.local.h, item.color.r, item.color.g, item.color.b, item.color.a})
        h.Add(f);
    h.Add(item.sprite)
        .Add(uint64_t(item.flipX) | uint64_t(item.flipY) << 1 | uint64_t(item.clip) << 2);
    if (const engine::Sprite* sp = item.sprite) {
        h.Add(sp->texture.data(), sp->texture.size());
        for (const Rect& r : {sp->uv, sp->textureRect}) h.Add(r.x).Add(r.y).Add(r.w).Add(r.h);
        for (const auto& stop : sp->fill)
            h.Add(stop.offset)
                .Add(stop.color.r)
                .Add(stop.color.g)
                .Add(stop.color.b)
                .Add(stop.color.a);
    }
    if (item.clip)
        h.Add(item.clipRect.x).Add(item.clipRect.y).Add(item.clipRect.w).Add(item.clipRect.h);
    if (const engine::Image* img = item.image) {
        h.Add(img).Add(uint64_t(img->type)).Add(uint64_t(img->fillMethod)).Add(img->fillAmount);
        h.Add(uint64_t(img->preserveAspect));
    }
    if (layout && item.label) {
        const engine::Label& l = *item.label;
        h.Add(l.text.data(), l.text.size()).Add(uint64_t(l.fontSize)).Add(uint64_t(l.alignment));
        h.Add(uint64_t(l.bold) | uint64_t(l.wrap) << 1).Add(l.color.a);
        h.Add(layout->texture)
            .Add(layout->x)
            .Add(layout->y)
            .Add(layout->w)
            .Add(layout->h)
            .Add(layout->wanted);
        h.Add(uint64_t(layout->px));
        if (auto* shadow = l.gameObject().GetComponent<engine::Shadow>();
            shadow && shadow->enabled()) {
            const Color& c = shadow->effectColor;
            for (float f : {c.r, c.g, c.b, c.a, shadow->effectDistance.x, shadow->effectDistance.y})
                h.Add(f);
            h.Add(uint64_t(shadow->outline) + 2);
        }
    }
    return h.value();
}

bool Painter::SolidBand(const DrawItem& it, float& x0, float& x1, int& y0, int& y1) const {
    const bool image = it.kind == DrawItem::Kind::Image;
    if ((it.kind != DrawItem::Kind::Sprite && !image) || it.b != 0 || it.c != 0 || it.snap ||
        it.clip || ToRgba(it.color).a != 255)
        return false;
    // Two opposite corners of the opaque part.
    Point a, b;
    if (image && it.image && it.image->type != engine::Image::Type::Filled && !it.sprite) {
        // A plain opaque rectangle.
        a = Project(it, it.local.x, it.local.y + it.local.h);
        b = Project(it, it.local.x + it.local.w, it.local.y);
    } else {
        if (!it.sprite || !it.sprite->fill.empty() ||
            (image && (!it.image || it.image->type == engine::Image::Type::Filled)))
            return false;
        auto f = art_.find(it.sprite->texture);
        if (f == art_.end() || !f->second.texture) return false;
        const Art& t = f->second;
        Rect part, uv;
        if (t.solid.second <= t.solid.first ||
            !PaintedQuad(t, *it.sprite, image ? ImageRect(it) : it.local, it.sprite->uv, part,
                         uv) ||
            uv.w <= 0 || uv.h <= 0)
            return false;
        const float v0 = std::max(t.solid.first, uv.y), v1 = std::min(t.solid.second, uv.y + uv.h);
        if (v1 <= v0) return false;
        // The uv's top edge goes with the quad's top (local y grows upwards).
        auto localY = [&](float v) { return part.y + part.h * (1 - (v - uv.y) / uv.h); };
        a = Project(it, part.x, localY(v0));
        b = Project(it, part.x + part.w, localY(v1));
    }
    x0 = std::min(a.x, b.x);
    x1 = std::max(a.x, b.x);
    // Whole rows whose pixel centres the opaque part reaches.
    y0 = int(std::ceil(std::clamp(std::min(a.y, b.y), -1e6f, 1e6f)));
    y1 = int(std::floor(std::clamp(std::max(a.y, b.y), -1e6f, 1e6f)));
    return y1 > y0 && x1 > x0;
}

void Painter::FindHidden(const engine::DrawList& list) {
    // Software blits land a pixel apart when clipped; under a cover nothing
    // of the world is drawn anyway.
    hiding_ = options_.skipHidden && !options_.inexactClips && cover_ == SIZE_MAX;
    if (!hiding_) return;
    solids_.Clear();
    Room(seen_, list.world.size());
    seen_.resize(list.world.size());
    const int width = int(view_.width), height = int(view_.height);
    // The UI is drawn over the world: a picture over most of the screen (a
    // card, a panel) hides the buttons and texts under it, and the world's rows.
    for (size_t i = list.ui.size(); i-- > 0;) {
        if (!drawn_[i]) continue;
        PixelBox& box = boxes_[list.world.size() + i];
        if (solids_.Visible(box, width, height).Empty()) {
            drawn_[i] = 0;
            box = {};
            continue;
        }
        float x0, x1;
        int y0, y1;
        if (SolidBand(list.ui[i], x0, x1, y0, y1)) solids_.Add(x0, x1, y0, y1);
    }
    for (size_t i = list.world.size(); i-- > 0;) {
        seen_[i] = solids_.Visible(boxes_[i], width, height);
        float x0, x1;
        int y0, y1;
        if (!seen_[i].Empty() && SolidBand(list.world[i], x0, x1, y0, y1))
            solids_.Add(x0, x1, y0, y1);
    }
    if (backdrop_.active) backdrop_.seen = solids_.Visible(backdrop_.box, width, height);
}

bool Painter::PlanFrame(const engine::DrawList& list, Size size, bool kept) {
    damage_.Begin();
    boxes_.clear();
    Room(boxes_, list.world.size() + list.ui.size() + list.gui.size());
    keys_.clear();
    Room(keys_, list.world.size() + list.ui.size());
    Room(drawn_, list.ui.size());
    drawn_.assign(list.ui.size(), 0);
    Room(layouts_, list.ui.size());
    if (layouts_.size() < list.ui.size()) layouts_.resize(list.ui.size());
    // Fully transparent items leave no pixel, nor do those under an opaque
    // cover over the whole screen (the maker's logo on black, a closed
    // curtain): they are not looked at, nor laid out, nor drawn.
    const bool covered = cover_ != SIZE_MAX;
    // Looks are hashed only where a frame may be drawn in part.
    const bool track = options_.damage && !options_.inexactClips;
    auto clear = [](const DrawItem& it) { return ToRgba(it.color).a == 0; };
    // The backdrop stands for the world's first items: their pixels are its.
    const size_t fromBackdrop = backdrop_.active ? backdrop_.count : 0;
    if (fromBackdrop && track)
        damage_.Add(LookHash().Add(uint64_t(backdropsMade_)).Add(uint64_t(0xbac4d209)).value() ^
                        uint64_t(uint32_t(backdrop_.box.x0)) << 32 ^ uint32_t(backdrop_.box.y0),
                    backdrop_.box.Intersect({0, 0, size.w, size.h}));
    for (size_t i = 0; i < list.world.size(); ++i) {
        const DrawItem& it = list.world[i];
        const bool none = covered || clear(it) || i < fromBackdrop;
        boxes_.push_back(none ? PixelBox{} : ItemBox(it, nullptr));
        keys_.push_back(none ? 0 : TextureKey(it, nullptr));
        if (track && !none) damage_.Add(Look(it, nullptr), boxes_.back());
    }
    for (size_t i = 0; i < list.ui.size(); ++i) {
        const DrawItem& it = list.ui[i];
        const bool text = it.kind == DrawItem::Kind::Text;
        drawn_[i] = !(covered && i < cover_) && !clear(it) && !Hidden(it) &&
                    (!text || LayoutLabel(it, layouts_[i]));
        boxes_.push_back(drawn_[i] ? ItemBox(it, text ? &layouts_[i] : nullptr) : PixelBox{});
        keys_.push_back(drawn_[i] ? TextureKey(it, text ? &layouts_[i] : nullptr) : 0);
        // A UI item is never the same thing as a world one at the same place.
        if (track && drawn_[i])
            damage_.Add(Look(it, text ? &layouts_[i] : nullptr) ^ 0x5bd1e995ull, boxes_.back());
    }
    FindHidden(list);
    GatherByTexture(0, list.world.size(), worldOrder_);
    GatherByTexture(list.world.size(), list.world.size() + list.ui.size(), uiOrder_);
    for (const engine::GuiLabel& g : list.gui) {
        const engine::Rect& r = g.screenRect;
        PixelBox b{int(std::floor(r.x)), int(std::floor(r.y)), int(std::ceil(r.x + r.w)),
                   int(std::ceil(r.y + r.h))};
        if (g.style.background.a <= 0) b = {};
        if (const Text* t = GuiText(g)) {
            // As DrawGui places it, give or take the rounding.
            const auto [x, y] = GuiTextAt(g, t->w, t->h);
            b = b.Union({int(std::floor(x)) - 1, int(std::floor(y)) - 1,
                         int(std::ceil(x)) + t->w + 1, int(std::ceil(y)) + t->h + 1});
        }
        boxes_.push_back(b);
        if (!track) continue;
        LookHash h;
        h.Add(r.x)
            .Add(r.y)
            .Add(r.w)
            .Add(r.h)
            .Add(g.text.data(), g.text.size())
            .Add(uint64_t(g.style.fontSize));
        h.Add(uint64_t(g.style.alignment));
        for (const Color& c : {g.style.textColor, g.style.background})
            h.Add(c.r).Add(c.g).Add(c.b).Add(c.a);
        damage_.Add(h.value(), b);
    }
    return track && damage_.Finish(size.w, size.h, kept);
}

}  // namespace render

// The still back of the world (sky, hills, trees, bushes: the items before
// the first one that moves) drawn once into a picture a little larger than
// the view, and that picture drawn in their place each frame. A camera
// gliding over a landscape then shades each pixel about once, not once for
// every layer; the picture is made again when the view nears its edge, when
// any of its items changes, or when the output changes size.
#include <algorithm>
#include <cmath>

#include "render/painter.h"

namespace render {

using engine::DrawItem;

namespace {

// Fewer items than this are as cheap drawn as they are.
constexpr size_t kMinItems = 4;
// Frames the items must stay as they are before they are kept as one.
constexpr int kStillFrames = 2;
// Frames a backdrop is kept once the camera stops: a still view is drawn
// only where it changes anyway, and the picture's memory goes back.
constexpr int kIdleFrames = 120;
// The picture reaches this share of the view beyond it on each side.
constexpr float kMarginX = 0.25f, kMarginY = 0.05f;

// An item the backdrop may hold: a plain world sprite, placed in the world
// alone (no clip rectangle in screen pixels, no snapping to the screen's grid).
bool Keepable(const DrawItem& it) {
    return it.kind == DrawItem::Kind::Sprite && it.sprite && !it.clip && !it.snap;
}

}  // namespace

void Painter::ReleaseBackdrop() {
    if (backdrop_.texture) backend_.FreeTexture(backdrop_.texture);
    backdrop_ = {};
    if (spare_.texture) backend_.FreeTexture(spare_.texture);
    spare_ = {};
}

void Painter::SpareBackdrop() {
    // A backend may hold a freed picture until the frames drawing from it
    // are done: freed now and made again at once, two would be alive.
    if (spare_.texture) backend_.FreeTexture(spare_.texture);
    spare_ = {backdrop_.texture, backdrop_.size, 0};
    backdrop_ = {};
}

uint64_t Painter::BackdropLook() const {
    LookHash h;
    for (size_t i = 0; i < backdrop_.count; ++i) h.Add(stillLooks_[i]);
    return h.value();
}

void Painter::UpdateBackdrop(const engine::DrawList& list, bool kept) {
    backdrop_.active = false;
    if (!options_.backdrop || options_.inexactClips) return;
    const bool moved = view_.cameraX != lastCameraX_ || view_.cameraY != lastCameraY_;
    lastCameraX_ = view_.cameraX;
    lastCameraY_ = view_.cameraY;
    backdrop_.idle = moved ? 0 : backdrop_.idle + 1;

    // The first items that look as they did last frame, the camera left out.
    Room(stillLooks_, list.world.size());
    Room(lastLooks_, list.world.size());
    stillLooks_.resize(list.world.size());
    size_t still = 0;
    bool run = true;
    for (size_t i = 0; i < list.world.size(); ++i) {
        const DrawItem& it = list.world[i];
        uint64_t look = Look(it, nullptr, false);
        // Art made again looks different under the same item.
        if (it.sprite && !it.sprite->texture.empty())
            if (auto t = art_.find(it.sprite->texture); t != art_.end())
                look = LookHash().Add(look).Add(uint64_t(t->second.texture)).value();
        stillLooks_[i] = look;
        run = run && Keepable(it) && i < lastLooks_.size() && lastLooks_[i] == look;
        if (run) still = i + 1;
    }
    lastLooks_.assign(stillLooks_.begin(), stillLooks_.end());
    stillFrames_ = still == stillCount_ ? stillFrames_ + 1 : 0;
    stillCount_ = still;

    const bool worth = cover_ == SIZE_MAX && still >= kMinItems && stillFrames_ >= kStillFrames;
    if (spare_.texture && ++spare_.idle > kIdleFrames) {
        backend_.FreeTexture(spare_.texture);
        spare_ = {};
    }
    // A first backdrop waits for a frame not drawn over the backend's kept
    // one: a moving view ends that run of frames, and the kept frame goes.
    const bool first = !backdrop_.texture && !spare_.texture;
    if (!worth || (!backdrop_.texture && !moved) || (first && kept) ||
        backdrop_.idle > kIdleFrames) {
        // Under a cover (a closed curtain) the scene is changing: its memory
        // is better given back for the next scene's art.
        if (backdrop_.texture && (backdrop_.idle > kIdleFrames || cover_ != SIZE_MAX))
            ReleaseBackdrop();
        else if (backdrop_.texture && !worth)
            SpareBackdrop();  // the items changed: likely kept again in a frame or two
        return;
    }
    // The view, in world units, must lie inside the picture with a pixel to spare.
    const float ppu = view_.pixelsPerUnit, halfW = view_.width * 0.5f / ppu,
                halfH = view_.height * 0.5f / ppu, pixel = 1.f / ppu;
    const Backdrop& b = backdrop_;
    const bool inside = b.texture && b.x0 <= view_.cameraX - halfW - pixel &&
                        b.x0 + float(b.size.w) / ppu >= view_.cameraX + halfW + pixel &&
                        b.y1 >= view_.cameraY + halfH + pixel &&
                        b.y1 - float(b.size.h) / ppu <= view_.cameraY - halfH - pixel;
    const Size output{int(view_.width), int(view_.height)};
    backdrop_.count = still;
    if (!inside || b.ppu != ppu || b.output != output || b.look != BackdropLook())
        MakeBackdrop(list, still);
    if (!backdrop_.texture) return;
    backdrop_.active = true;
    // On whole pixels: the picture's texels land on the screen's.
    const Point at = view_.ToPixel(backdrop_.x0, backdrop_.y1);
    const int x = int(std::lround(at.x)), y = int(std::lround(at.y));
    backdrop_.box = {x, y, x + backdrop_.size.w, y + backdrop_.size.h};
}

void Painter::MakeBackdrop(const engine::DrawList& list, size_t count) {
    const float ppu = view_.pixelsPerUnit;
    const int mx = int(std::ceil(view_.width * kMarginX)) + 2,
              my = int(std::ceil(view_.height * kMarginY)) + 2;
    const Size size{std::min(options_.maxTextureSide, int(view_.width) + 2 * mx),
                    std::min(options_.maxTextureSide, int(view_.height) + 2 * my)};
    if (backdrop_.texture && backdrop_.size != size) {
        backend_.FreeTexture(backdrop_.texture);
        backdrop_.texture = 0;
    }
    if (!backdrop_.texture && spare_.texture && spare_.size == size) {
        backdrop_.texture = spare_.texture;
        spare_ = {};
    }
    if (!backdrop_.texture) backdrop_.texture = backend_.MakeTarget(size);
    if (!backdrop_.texture) {
        options_.backdrop = false;  // the backend has no targets: items are drawn as they are
        return;
    }
    backdrop_.size = size;
    backdrop_.ppu = ppu;
    backdrop_.output = {int(view_.width), int(view_.height)};
    backdrop_.look = BackdropLook();
    // Centred on the view, on the screen's pixel grid as it is now.
    const Point corner = view_.ToPixel(view_.cameraX, view_.cameraY);
    const float left = std::round(corner.x) - float(size.w / 2),
                top = std::round(corner.y) - float(size.h / 2);
    backdrop_.x0 = view_.cameraX + (left - view_.width * 0.5f) / ppu;
    backdrop_.y1 = view_.cameraY - (top - view_.height * 0.5f) / ppu;
    ++backdropsMade_;

    // Drawn through a view the picture's size, centred on its own middle.
    const View screen = view_;
    const PixelBox area = area_;
    view_.width = float(size.w);
    view_.height = float(size.h);
    view_.cameraX = backdrop_.x0 + float(size.w) * 0.5f / ppu;
    view_.cameraY = backdrop_.y1 - float(size.h) * 0.5f / ppu;
    area_ = {0, 0, size.w, size.h};
    backend_.DrawInto(backdrop_.texture);
    backend_.SetClip(nullptr);
    clipping_ = false;
    Rgba8 clear = ToRgba(list.clearColor);
    clear.a = 255;
    backend_.Clear(clear);
    shaded_ += double(area_.Area());
    for (size_t i = 0; i < count; ++i) DrawSprite(list.world[i]);
    backend_.DrawInto(0);
    backend_.SetClip(nullptr);
    clipping_ = false;
    view_ = screen;
    area_ = area;
}

void Painter::DrawBackdrop() {
    const float x0 = float(backdrop_.box.x0), y0 = float(backdrop_.box.y0),
                x1 = float(backdrop_.box.x1), y1 = float(backdrop_.box.y1);
    const Rgba8 white{255, 255, 255, 255};
    const Vertex v[4] = {{{x0, y0}, white, {0, 0}},
                         {{x1, y0}, white, {1, 0}},
                         {{x1, y1}, white, {1, 1}},
                         {{x0, y1}, white, {0, 1}}};
    static const int indices[6] = {0, 1, 2, 0, 2, 3};
    backend_.Geometry(backdrop_.texture, Blend::None, v, 4, indices, 6);
    const PixelRect r{backdrop_.box.x0, backdrop_.box.y0, backdrop_.size.w, backdrop_.size.h};
    CountShaded(r);
}

}  // namespace render

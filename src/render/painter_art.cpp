// The frame's outline, and the pictures and texts it needs.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/engine.h"
#include "engine/log.h"
#include "render/painter.h"

namespace render {

using engine::DrawItem;
using engine::Rect;

namespace {

// Texts not drawn for this many frames give their textures back.
constexpr long long kTextIdleFrames = 90;
constexpr size_t kTextCacheSoftLimit = 192;
// Texts growing or shrinking on a card's bounce leave a texture per size
// behind: past this many bytes of texts not drawn this frame, the longest
// idle go at once.
constexpr size_t kTextIdleBytes = size_t(1536) << 10;
// Seldom seen pictures out of sight this many frames give their textures
// back: half a second, so that one hidden and shown again at once (a card
// shrinking away and grown in) keeps its texture.
constexpr int kUnseenFrames = 30;

size_t TextureBytes(int w, int h) {
    return size_t(std::max(0, w)) * size_t(std::max(0, h)) * 4;
}

}  // namespace

Painter::Painter(Backend& backend, TextMeasure& fonts, PainterOptions options)
    : backend_(backend), options_(std::move(options)), fitter_(fonts) {
    // The keys' buffers start large enough for any label's text.
    textKey_.reserve(256);
    textMade_.reserve(256);
    if (!options_.art)
        options_.art = [](const std::string& id) { return engine::Sprites().ArtText(id); };
}

Painter::~Painter() {
    ReleaseTextures();
}

void Painter::ReleaseTextures() {
    ReleaseBackdrop();
    for (auto& [_, t] : art_)
        if (t.texture) backend_.FreeTexture(std::exchange(t.texture, 0));
    for (auto& [_, t] : texts_)
        if (t.texture) backend_.FreeTexture(std::exchange(t.texture, 0));
    art_.clear();
    texts_.clear();
    textBytes_ = 0;
}

void Painter::Draw(const engine::DrawList& list, Size size, bool kept) {
    ++frame_;
    view_ = View::Of(list, size.w, size.h);
    clipping_ = false;
    backend_.SetClip(nullptr);
    const long long made = installs_;
    PrepareArt(list);
    // Art made again looks different under the same hash: all of it is drawn.
    // A cover's own picture may be among it.
    if (installs_ != made) {
        damage_.Forget();
        cover_ = CoverIndex(list);
    }
    shaded_ = 0;
    UpdateBackdrop(list, kept);
    if (PlanFrame(list, size, kept)) {
        ++partialFrames_;
        for (const PixelBox& b : damage_.boxes()) DrawFrame(list, &b);
    } else {
        DrawFrame(list, nullptr);
    }
    ApplyClip(nullptr);
    area_ = {0, 0, size.w, size.h};
    overdraw_ = shaded_ / (double(view_.width) * double(view_.height));
}

void Painter::EndFrame() {
    EvictTexts();
}

Painter::Art* Painter::ArtEntry(const std::string& id) {
    auto it = art_.find(id);
    if (it != art_.end()) return &it->second;
    Art& t = art_.emplace(std::string_view(id), Art{}).first->second;
    t.svg = options_.art(id);
    t.world = ArtWorldSize(id);
    t.seldomSeen = engine::Sprites().TextureSeldomSeen(id);
    if (!t.svg) {
        t.failed = true;  // one error line per texture
        engine::Log::Error("no art for texture \"" + id + "\"");
    }
    return &t;
}

const Painter::Art* Painter::MadeArtOf(const std::string& id) {
    if (id.empty()) return nullptr;
    const Art* t = ArtEntry(id);
    return t->texture ? t : nullptr;
}

void Painter::DropArt() {
    for (auto& [_, t] : art_) {
        if (t.texture) backend_.FreeTexture(t.texture);
        t.texture = 0;
        t.pending = {};  // made for the old size: let go when done
        t.w = t.h = 0;
        t.ppu = 0;
    }
    backend_.DropArt();
}

Size Painter::ArtSize(const std::string& id) const {
    auto it = art_.find(id);
    if (it == art_.end() || !it->second.texture) return {0, 0};
    return {it->second.w, it->second.h};
}

size_t Painter::CoverIndex(const engine::DrawList& list) {
    // The last interface item hiding all drawn before it: an upright, opaque,
    // unclipped image over the whole output, plain or of opaque art.
    for (size_t i = list.ui.size(); i-- > 0;) {
        const DrawItem& it = list.ui[i];
        if (it.kind != DrawItem::Kind::Image || it.clip || it.b != 0 || it.c != 0 ||
            ToRgba(it.color).a != 255)
            continue;
        const engine::Image* img = it.image;
        if (img && img->type == engine::Image::Type::Filled) continue;
        if (it.sprite) {
            const engine::Sprite& s = *it.sprite;
            if (!s.fill.empty() || (img && img->preserveAspect) ||
                s.textureRect != Rect{0, 0, 1, 1})
                continue;
            const Art* t = MadeArtOf(s.texture);
            if (!t || !t->opaque) continue;
        }
        if (OverWholeOutput(it, it.local)) return i;
    }
    return SIZE_MAX;
}

void Painter::Install(const MadeArt& m) {
    auto it = art_.find(m.id);
    if (it == art_.end()) {  // let go of since it was asked for
        if (m.texture) backend_.FreeTexture(m.texture);
        return;
    }
    Art& t = it->second;
    t.pending = {};
    if (!m.texture) {
        t.failed = true;
        return;
    }
    if (t.texture) backend_.FreeTexture(t.texture);
    t.texture = m.texture;
    t.w = m.size.w;
    t.h = m.size.h;
    t.ppu = t.world.x > 0 ? float(t.w) / t.world.x : t.wanted;
    t.opaque = m.alpha.opaque;
    t.painted = m.alpha.painted;
    t.solid = m.alpha.solid;
    t.blending = true;
    ++installs_;
}

void Painter::PrepareArt(const engine::DrawList& list) {
    // A new output size is a new size class: art is made again at its size.
    const Size size{int(view_.width), int(view_.height)};
    if (size != artFor_) {
        DropArt();
        artFor_ = size;
    }
    // Under an opaque cover (the maker's logo on black, a closed curtain)
    // nothing is seen: that art is made in the background, not waited for.
    cover_ = CoverIndex(list);
    const size_t cover = cover_;
    for (auto& [_, t] : art_) {
        t.wanted = 0;
        t.shown = false;
    }
    auto want = [&](const DrawItem& it, bool shown) {
        if (!it.sprite || it.sprite->texture.empty()) return;
        Art* t = ArtEntry(it.sprite->texture);
        float need = options_.artPixelsPerUnit > 0 ? options_.artPixelsPerUnit
                                                   : NeededPixelsPerUnit(it, view_.pixelsPerUnit);
        t->wanted = std::max(t->wanted, need);
        t->shown = t->shown || shown;
    };
    for (const DrawItem& it : list.world) want(it, cover == SIZE_MAX);
    for (size_t i = 0; i < list.ui.size(); ++i) {
        const DrawItem& it = list.ui[i];
        if (it.kind == DrawItem::Kind::Image && !Hidden(it))
            want(it, cover == SIZE_MAX || i >= cover);
    }
    // Under a cover the scene changes: art no item of this frame shows is of
    // the scene gone, and its memory goes back before the next scene's art
    // is made (it is made again should it be seen again).
    auto letGo = [&](Art& t) {
        backend_.FreeTexture(std::exchange(t.texture, 0));
        t.w = t.h = 0;
        t.ppu = 0;
        ++installs_;  // what is drawn from it changed
    };
    if (cover != SIZE_MAX)
        for (auto& [_, t] : art_)
            if (t.wanted <= 0 && t.texture) letGo(t);
    // A picture seen now and then (the curtain once open, a house ad once
    // closed) is not kept out of sight for a whole scene: it is made again
    // from the cache when next seen.
    if (options_.letGoUnseen)
        for (auto& [_, t] : art_) {
            if (!t.seldomSeen) continue;
            t.unseen = t.wanted > 0 ? 0 : t.unseen + 1;
            if (t.unseen > kUnseenFrames && t.texture) letGo(t);
        }

    // Made in the background since: textures of the size that was wanted then.
    made_.clear();
    Room(made_, art_.size());
    backend_.CollectArt(made_);
    for (const MadeArt& m : made_) Install(m);

    // Missing textures, and those shown clearly larger than they were made.
    requests_.clear();
    Room(requests_, art_.size());
    for (auto& [id, t] : art_) {
        if (t.failed || t.wanted <= 0) continue;
        if (t.texture && t.wanted <= t.ppu * 1.25f) continue;
        ArtRequest r;
        r.size = ArtPixelSize(t.world, std::round(t.wanted), options_.maxTextureSide);
        if (t.texture && r.size.w == t.w && r.size.h == t.h) continue;
        r.id.assign(id.data(), id.size());
        r.svg = t.svg;
        if (t.pending == r.size) {
            // Seen now: made here unless the backend is at it already.
            if (t.shown) {
                r.now = true;
                requests_.push_back(std::move(r));
            }
            continue;
        }
        r.now = t.shown;
        if (!r.now) t.pending = r.size;
        requests_.push_back(std::move(r));
    }
    if (requests_.empty()) return;
    made_.clear();
    backend_.MakeArt(requests_, made_);
    for (const MadeArt& m : made_) Install(m);
}

const Painter::Text* Painter::TextOf(std::string_view text, int pixelSize, bool bold, int wrapWidth,
                                     TextAlign align) {
    // Colour is not part of the key: glyphs are white and tinted when drawn.
    // The key is built in a buffer kept from call to call: a frame of texts
    // already made asks nothing of the heap.
    std::string& key = textKey_;
    key.assign(text);
    char tail[48];
    std::snprintf(tail, sizeof tail, "\x1f%d%c%d%c", pixelSize, bold ? 'b' : 'r', wrapWidth,
                  char('0' + int(align)));
    key += tail;
    auto it = texts_.find(key);
    if (it != texts_.end()) {
        it->second.lastUsed = frame_;
        return it->second.texture ? &it->second : nullptr;
    }
    Text& t = texts_.emplace(std::string_view(key), Text{}).first->second;
    t.lastUsed = frame_;
    textMade_.assign(text);
    const TextTexture made = backend_.MakeText(textMade_, pixelSize, bold, wrapWidth, align);
    if (made.size.w <= 0 && made.size.h <= 0) return nullptr;
    t.texture = made.texture;
    t.w = made.size.w;
    t.h = made.size.h;
    textBytes_ += TextureBytes(t.w, t.h);
    ++textsMade_;
    return t.texture ? &t : nullptr;
}

void Painter::EvictTexts() {
    auto drop = [&](decltype(texts_)::iterator it) {
        if (it->second.texture) backend_.FreeTexture(it->second.texture);
        textBytes_ -= TextureBytes(it->second.w, it->second.h);
        return texts_.erase(it);
    };
    if (texts_.size() > kTextCacheSoftLimit || frame_ % 60 == 0)
        for (auto it = texts_.begin(); it != texts_.end();)
            it = frame_ - it->second.lastUsed > kTextIdleFrames ? drop(it) : std::next(it);
    // Rarely over: then the one idle longest goes, until under or none is idle.
    if (textBytes_ <= kTextIdleBytes) return;
    size_t drawn = 0;
    for (const auto& [_, t] : texts_)
        if (t.lastUsed == frame_) drawn += TextureBytes(t.w, t.h);
    while (textBytes_ > drawn + kTextIdleBytes) {
        auto oldest = texts_.end();
        for (auto it = texts_.begin(); it != texts_.end(); ++it)
            if (it->second.lastUsed < frame_ &&
                (oldest == texts_.end() || it->second.lastUsed < oldest->second.lastUsed))
                oldest = it;
        if (oldest == texts_.end()) break;
        drop(oldest);
    }
}

}  // namespace render

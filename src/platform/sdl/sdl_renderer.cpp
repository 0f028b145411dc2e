#include "platform/sdl/sdl_renderer.h"

#include <SDL_image.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <utility>

#include "engine/engine.h"
#include "engine/log.h"
#include "platform/sdl/sdl_png.h"
#include "render/art_cache.h"

namespace sdl {

namespace {

render::PainterOptions PainterOptionsOf(const RendererOptions& o, bool software) {
    render::PainterOptions p;
    p.artPixelsPerUnit = o.artPixelsPerUnit;
    p.maxTextureSide = o.maxTextureSide;
    p.art = o.art;
    p.damage = o.damage;
    p.skipHidden = o.skipHidden;
    p.backdrop = o.backdrop;
    // SDL's software renderer turns quads into scaled blits, which land a
    // pixel apart when clipped: drawn in part, a box would show its seams.
    p.inexactClips = software;
    // A picture comes back within the frame that asks for it.
    p.letGoUnseen = true;
    return p;
}

bool IsSoftware(SDL_Renderer* r) {
    SDL_RendererInfo info;
    return r && SDL_GetRendererInfo(r, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
}

RendererOptions Limited(SDL_Renderer* r, RendererOptions o) {
    SDL_RendererInfo info;
    if (r && SDL_GetRendererInfo(r, &info) == 0) {
        if (info.max_texture_width > 0)
            o.maxTextureSide = std::min(o.maxTextureSide, info.max_texture_width);
        if (info.max_texture_height > 0)
            o.maxTextureSide = std::min(o.maxTextureSide, info.max_texture_height);
    }
    return o;
}

SDL_BlendMode ModeOf(render::Blend b) {
    return b == render::Blend::None ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND;
}

}  // namespace

Renderer::Renderer(SDL_Renderer* renderer, RendererOptions options)
    : renderer_(renderer),
      options_(Limited(renderer, std::move(options))),
      software_(IsSoftware(renderer)),
      painter_(*this, fonts_, PainterOptionsOf(options_, software_)) {
    // A lost device or target takes the kept frame with it.
    SDL_AddEventWatch(&Renderer::OnEvent, this);
}

Renderer::~Renderer() {
    SDL_DelEventWatch(&Renderer::OnEvent, this);
    // Art being made and entries being written finish first, so that the
    // next start reads back what this one asked for; with no cache folder
    // the pictures not yet begun have no use.
    if (worker_) {
        if (options_.artCacheDir.empty()) worker_->DropMakes();
        worker_->Finish();
        for (const std::string& note : worker_->TakeNotes()) engine::Log::Error(note);
        worker_.reset();
    }
    pending_.clear();
    painter_.ReleaseTextures();
    slots_.clear();
    target_.reset();
}

int Renderer::OnEvent(void* self, SDL_Event* e) {
    if (e->type == SDL_RENDER_TARGETS_RESET || e->type == SDL_RENDER_DEVICE_RESET)
        static_cast<Renderer*>(self)->targetsLost_.store(true);
    return 1;
}

SDL_Point Renderer::OutputSize() const {
    SDL_Point s{0, 0};
    if (renderer_) SDL_GetRendererOutputSize(renderer_.get(), &s.x, &s.y);
    return s;
}

int Renderer::width() const {
    return OutputSize().x;
}
int Renderer::height() const {
    return OutputSize().y;
}

SDL_Point Renderer::ArtSize(const std::string& id) const {
    const render::Size s = painter_.ArtSize(id);
    return {s.w, s.h};
}

ArtWorker& Renderer::Worker() {
    if (!worker_) worker_ = std::make_unique<ArtWorker>();
    return *worker_;
}

void Renderer::FinishArtWork() {
    if (worker_) worker_->Finish();
}

// ---- textures -------------------------------------------------------------------

render::TextureId Renderer::Keep(TexturePtr texture) {
    if (!texture) return 0;
    if (!freeIds_.empty()) {
        render::TextureId id = freeIds_.back();
        freeIds_.pop_back();
        slots_[id - 1] = {std::move(texture), -1};
        return id;
    }
    render::Room(slots_, slots_.size() + 1);
    render::Room(freeIds_, slots_.size() + 1);  // every id may come back
    slots_.push_back({std::move(texture), -1});
    return render::TextureId(slots_.size());
}

SDL_Texture* Renderer::TextureOf(render::TextureId id) const {
    return id > 0 && id <= slots_.size() ? slots_[id - 1].texture.get() : nullptr;
}

void Renderer::FreeTexture(render::TextureId id) {
    if (id == 0 || id > slots_.size() || !slots_[id - 1].texture) return;
    slots_[id - 1].texture.reset();
    freeIds_.push_back(id);
}

render::MadeArt Renderer::ArtTexture(const std::string& id, TexturePtr tex, render::Size size,
                                     const render::AlphaScan& alpha) {
    render::MadeArt m;
    m.id = id;
    SDL_SetTextureBlendMode(tex.get(), SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(tex.get(), SDL_ScaleModeLinear);
    m.size = size;
    m.alpha = alpha;
    m.texture = Keep(std::move(tex));
    slots_[m.texture - 1].blend = int(SDL_BLENDMODE_BLEND);
    return m;
}

render::MadeArt Renderer::Upload(ArtJob& j) {
    render::MadeArt none;
    none.id = j.id;
    if (!j.note.empty()) engine::Log::Error(j.note);
    if (!j.surface) {
        engine::Log::Error(j.error);
        return none;
    }
    TexturePtr tex(SDL_CreateTextureFromSurface(renderer_.get(), j.surface.get()));
    if (!tex) {
        engine::Log::Error("cannot make a texture of art \"" + j.id + "\": " + SDL_GetError());
        j.surface.reset();
        return none;
    }
    render::MadeArt m = ArtTexture(j.id, std::move(tex), {j.surface->w, j.surface->h}, j.alpha);
    ++(j.prefetched ? prefetched_ : j.fromCache ? loaded_ : rasterised_);
    // Made with keep off: written to the cache folder off the frame.
    if (!j.fromCache && !j.keep && !j.cacheDir.empty())
        Worker().Keep(std::move(j));
    else
        j.surface.reset();
    return m;
}

bool Renderer::StreamFromCache(ArtJob& j, std::vector<render::MadeArt>& made) {
    if (j.cacheDir.empty()) return false;
    PngRows png(render::CachePath(j.cacheDir, j.id, *j.svg, j.size));
    if (!png.ok() || !EntryFits(png.width(), png.height(), j.size))
        return false;  // no entry, or one the usual way finds damaged and makes again
    const int w = png.width(), h = png.height(), pitch = w * 4;
    TexturePtr tex(
        SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, w, h));
    if (!tex) return false;
    Uint32 amask = 0, unused;
    int bpp;
    SDL_PixelFormatEnumToMasks(SDL_PIXELFORMAT_RGBA32, &bpp, &unused, &unused, &unused, &amask);
    render::AlphaScanner alpha(w, h, amask);
    std::vector<unsigned char> band(size_t(pitch) * size_t(std::min(h, kBandRows)));
    for (int y = 0; y < h; y += kBandRows) {
        const int rows = std::min(kBandRows, h - y);
        const SDL_Rect r{0, y, w, rows};
        if (!png.Read(band.data(), rows) ||
            SDL_UpdateTexture(tex.get(), &r, band.data(), pitch) != 0)
            return false;
        alpha.Rows(band.data(), rows, pitch);
    }
    made.push_back(ArtTexture(j.id, std::move(tex), {w, h}, alpha.Result()));
    ++loaded_;
    return true;
}

void Renderer::CollectArt(std::vector<render::MadeArt>& made) {
    if (worker_) {
        if (frame_ > 1) worker_->Start();
        for (const std::string& note : worker_->TakeNotes()) engine::Log::Error(note);
    }
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (!it->second->Made()) {
            ++it;
            continue;
        }
        made.push_back(Upload(it->second->job));
        it = pending_.erase(it);
    }
}

void Renderer::DropArt() {
    pending_.clear();  // made for the old size: let go when done
}

void Renderer::MakeArt(const std::vector<render::ArtRequest>& requests,
                       std::vector<render::MadeArt>& made) {
    std::vector<ArtJob>& jobs = nowJobs_;
    std::vector<std::shared_ptr<ArtTask>>& waits = nowWaits_;
    jobs.clear();
    waits.clear();
    render::Room(jobs, requests.size());
    render::Room(waits, requests.size());
    for (const render::ArtRequest& r : requests) {
        auto p = pending_.find(r.id);
        if (r.now && p != pending_.end() && p->second->job.size == r.size) {
            // Made here unless the worker is at it already.
            waits.push_back(std::move(p->second));
            pending_.erase(p);
            continue;
        }
        if (p != pending_.end()) pending_.erase(p);  // of a size no longer wanted
        ArtJob j;
        j.id = r.id;
        j.svg = r.svg;
        j.size = r.size;
        j.cacheDir = options_.artCacheDir;
        if (!r.now) {
            auto task = std::make_shared<ArtTask>();
            task->job = std::move(j);
            pending_[r.id] = task;
            Worker().Make(std::move(task));
            continue;
        }
        j.keep = false;  // written after its texture is made, off the frame
        jobs.push_back(std::move(j));
    }
    if (jobs.empty() && waits.empty()) return;
    // The first frame needs most of the art at once: made side by side, and
    // each picture uploaded as soon as it is made, so that only those being
    // made and those waiting for their upload are held as pictures, not the
    // whole frame's.
    std::atomic<size_t> next{0};
    const size_t count = jobs.size() + waits.size();
    auto job = [&](size_t i) -> ArtJob& {
        return i < jobs.size() ? jobs[i] : waits[i - jobs.size()]->job;
    };
    // Makes picture i; false when it went to its texture as it was read
    // (and is in `made` already), which only this thread can do.
    auto make = [&](size_t i, bool here) {
        if (i >= jobs.size())
            waits[i - jobs.size()]->Make();
        else if (TakePrefetched(jobs[i]))
            jobs[i].prefetched = true;
        else if (here && StreamFromCache(jobs[i], made))
            return false;
        else
            jobs[i].Run();
        return true;
    };
    const size_t helpers =
        count < 2 ? 0
                  : std::min<size_t>(count, std::max(2u, std::thread::hardware_concurrency()) - 1);
    if (helpers == 0) {
        for (size_t i = 0; i < count; ++i)
            if (make(i, true)) made.push_back(Upload(job(i)));
    } else {
        std::mutex mutex;
        std::condition_variable ready;
        std::vector<size_t> done;
        done.reserve(count);
        std::vector<std::thread> threads;
        threads.reserve(helpers);
        for (size_t h = 0; h < helpers; ++h)
            threads.emplace_back([&] {
                for (size_t i; (i = next.fetch_add(1)) < count;) {
                    make(i, false);
                    {
                        std::lock_guard<std::mutex> lock(mutex);
                        done.push_back(i);
                    }
                    ready.notify_one();
                }
                SDL_TLSCleanup();  // SDL frees a thread's error text only for its own threads
            });
        // The renderer is this thread's: the uploads are made here, in the
        // order the pictures come.
        for (size_t uploaded = 0; uploaded < count;) {
            size_t i;
            {
                std::unique_lock<std::mutex> lock(mutex);
                ready.wait(lock, [&] { return uploaded < done.size(); });
                i = done[uploaded];
            }
            made.push_back(Upload(job(i)));
            ++uploaded;
        }
        for (auto& th : threads) th.join();
    }
    // What the first frame did not take, nobody will.
    ReleasePrefetched();
    jobs.clear();
    waits.clear();
}

render::TextTexture Renderer::MakeText(const std::string& text, int pixelSize, bool bold,
                                       int wrapWidth, render::TextAlign align) {
    SurfacePtr s(fonts_.Render(text, pixelSize, bold, wrapWidth, align));
    if (!s) return {};
    render::TextTexture t;
    t.size = {s->w, s->h};
    TexturePtr tex(SDL_CreateTextureFromSurface(renderer_.get(), s.get()));
    if (!tex) return t;
    SDL_SetTextureBlendMode(tex.get(), SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(tex.get(), SDL_ScaleModeLinear);
    t.texture = Keep(std::move(tex));
    slots_[t.texture - 1].blend = int(SDL_BLENDMODE_BLEND);
    return t;
}

render::TextureId Renderer::MakeTarget(render::Size size) {
    if (software_ || !SDL_RenderTargetSupported(renderer_.get())) return 0;
    // Such a picture comes with a moving view, whose frames are drawn whole
    // and straight to the window: the kept frame is not drawn from meanwhile,
    // and the two together would be two screens of memory.
    if (target_ && !inTarget_) {
        target_.reset();
        targetKept_ = false;
    }
    TexturePtr tex(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888,
                                     SDL_TEXTUREACCESS_TARGET, size.w, size.h));
    if (!tex) {
        engine::Log::Error(std::string("cannot make a picture to draw into: ") + SDL_GetError());
        return 0;
    }
    SDL_SetTextureBlendMode(tex.get(), SDL_BLENDMODE_NONE);
    // Drawn on whole pixels at its own size: each texel lands on one pixel.
    SDL_SetTextureScaleMode(tex.get(), SDL_ScaleModeNearest);
    const render::TextureId id = Keep(std::move(tex));
    slots_[id - 1].blend = int(SDL_BLENDMODE_NONE);
    return id;
}

void Renderer::DrawInto(render::TextureId target) {
    SDL_Texture* tex = target ? TextureOf(target) : target_.get();
    SDL_SetRenderTarget(renderer_.get(), tex);
}

// ---- drawing --------------------------------------------------------------------

void Renderer::SetDrawBlend(render::Blend blend) {
    const int mode = int(ModeOf(blend));
    if (mode == drawBlend_) return;
    SDL_SetRenderDrawBlendMode(renderer_.get(), ModeOf(blend));
    drawBlend_ = mode;
}

void Renderer::SetClip(const render::PixelRect* clip) {
    if (!clip) {
        SDL_RenderSetClipRect(renderer_.get(), nullptr);
        return;
    }
    const SDL_Rect r{clip->x, clip->y, clip->w, clip->h};
    SDL_RenderSetClipRect(renderer_.get(), &r);
}

void Renderer::Clear(render::Rgba8 c) {
    SDL_SetRenderDrawColor(renderer_.get(), c.r, c.g, c.b, c.a);
    SDL_RenderClear(renderer_.get());
}

void Renderer::FillRect(const render::FloatRect& r, render::Rgba8 c, render::Blend blend) {
    SetDrawBlend(blend);
    SDL_SetRenderDrawColor(renderer_.get(), c.r, c.g, c.b, c.a);
    const SDL_FRect fr{r.x, r.y, r.w, r.h};
    SDL_RenderFillRectF(renderer_.get(), &fr);
}

void Renderer::Geometry(render::TextureId id, render::Blend blend, const render::Vertex* v,
                        int count, const int* indices, int indexCount) {
    SDL_Texture* tex = TextureOf(id);
    if (tex) {
        Slot& s = slots_[id - 1];
        if (s.blend != int(ModeOf(blend))) {
            SDL_SetTextureBlendMode(tex, ModeOf(blend));
            s.blend = int(ModeOf(blend));
        }
    } else {
        SetDrawBlend(blend);
    }
    render::Room(vertices_, size_t(std::max(0, count)));
    vertices_.resize(size_t(std::max(0, count)));
    for (int i = 0; i < count; ++i)
        vertices_[size_t(i)] = {{v[i].position.x, v[i].position.y},
                                {v[i].color.r, v[i].color.g, v[i].color.b, v[i].color.a},
                                {v[i].tex.x, v[i].tex.y}};
    SDL_RenderGeometry(renderer_.get(), tex, vertices_.data(), count, indices, indexCount);
}

void Renderer::Copy(render::TextureId id, const render::PixelRect& dst, render::Rgba8 tint) {
    SDL_Texture* tex = TextureOf(id);
    if (!tex) return;
    SDL_SetTextureColorMod(tex, tint.r, tint.g, tint.b);
    SDL_SetTextureAlphaMod(tex, tint.a);
    const SDL_Rect d{dst.x, dst.y, dst.w, dst.h};
    SDL_RenderCopy(renderer_.get(), tex, nullptr, &d);
    // Quads of the same texture take their tint from their vertices alone.
    SDL_SetTextureColorMod(tex, 255, 255, 255);
    SDL_SetTextureAlphaMod(tex, 255);
}

// ---- the frame ------------------------------------------------------------------

bool Renderer::PrepareTarget(SDL_Point size) {
    // SDL documents the window's back buffer as undefined after a present:
    // a frame drawn in part needs a picture of its own to start from. But
    // copying that picture to the window costs a screen of work a frame, so
    // only runs of frames drawn in part go through it; a frame that changes
    // nearly everywhere (a panning camera) goes straight to the window. A
    // texture target turns y the other way up from the window, so a pixel
    // centre on a quad's edge falls to the other side of it: a run is
    // entered only at a frame drawn whole into the target, and every frame
    // of it starts from one drawn the same way.
    if (software_ || noTarget_ || size.x <= 0 || size.y <= 0) return false;
    const bool wanted = nextWay_ != Way::Own ? nextWay_ == Way::Target : useTarget_;
    nextWay_ = Way::Own;
    if (!wanted) {
        targetKept_ = false;
        // Not kept long after its run ends: it is a screen of memory.
        if (target_ && ++windowFrames_ > kTargetIdleFrames) target_.reset();
        return false;
    }
    windowFrames_ = 0;
    if (targetsLost_.exchange(false)) targetKept_ = false;
    if (!target_ || size.x != targetSize_.x || size.y != targetSize_.y) {
        target_.reset();
        targetKept_ = false;
        if (SDL_RenderTargetSupported(renderer_.get()))
            target_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888,
                                            SDL_TEXTUREACCESS_TARGET, size.x, size.y));
        if (!target_) {
            engine::Log::Error(std::string("no target texture; every frame is drawn whole: ") +
                               SDL_GetError());
            noTarget_ = true;
            return false;
        }
        SDL_SetTextureBlendMode(target_.get(), SDL_BLENDMODE_NONE);
        SDL_SetTextureScaleMode(target_.get(), SDL_ScaleModeNearest);
        targetSize_ = size;
    }
    if (SDL_SetRenderTarget(renderer_.get(), target_.get()) != 0) {
        engine::Log::Error(std::string("cannot draw into the target texture: ") + SDL_GetError());
        target_.reset();
        noTarget_ = true;
        return false;
    }
    inTarget_ = true;
    return targetKept_;
}

void Renderer::Render(const engine::DrawList& list) {
    if (!renderer_) return;
    ++frame_;
    const SDL_Point size = OutputSize();
    inTarget_ = false;
    const bool kept = PrepareTarget(size);
    // Untextured quads (plain panels, dimmers) blend with what is behind them.
    drawBlend_ = -1;
    SetDrawBlend(render::Blend::Alpha);
    const long long partials = painter_.partialFrames();
    painter_.Draw(list, {size.x, size.y}, kept);
    if (inTarget_) {
        SDL_SetRenderTarget(renderer_.get(), nullptr);
        SDL_RenderSetClipRect(renderer_.get(), nullptr);
        SDL_RenderCopy(renderer_.get(), target_.get(), nullptr, nullptr);
        targetKept_ = true;
        // A kept frame that had to be drawn whole all the same: the run is over.
        if (kept && painter_.partialFrames() == partials) useTarget_ = false;
    } else {
        useTarget_ = painter_.partialIfKept();
    }
    if (!capturePath_.empty()) {
        std::string path = std::exchange(capturePath_, {});
        auto done = std::exchange(captureDone_, nullptr);
        bool written = Capture(path);  // before presenting: the back buffer is undefined after
        if (done) done(written);
    }
    SDL_RenderPresent(renderer_.get());
    painter_.EndFrame();
}

bool Renderer::ReadPixels(const SDL_Rect* rect, Uint32 format, void* pixels, int pitch) {
    if (!renderer_) return false;
    if (!inTarget_) return SDL_RenderReadPixels(renderer_.get(), rect, format, pixels, pitch) == 0;
    SDL_SetRenderTarget(renderer_.get(), target_.get());
    const bool ok = SDL_RenderReadPixels(renderer_.get(), rect, format, pixels, pitch) == 0;
    SDL_SetRenderTarget(renderer_.get(), nullptr);
    return ok;
}

bool Renderer::Capture(const std::string& path) {
    const SDL_Point size = OutputSize();
    SurfacePtr s(SDL_CreateRGBSurfaceWithFormat(0, size.x, size.y, 24, SDL_PIXELFORMAT_RGB24));
    if (!s) {
        engine::Log::Error(std::string("screenshot failed: ") + SDL_GetError());
        return false;
    }
    bool ok = SDL_RenderReadPixels(renderer_.get(), nullptr, SDL_PIXELFORMAT_RGB24, s->pixels,
                                   s->pitch) == 0;
    if (ok) {
        std::error_code ec;
        auto parent = std::filesystem::path(path).parent_path();
        if (!parent.empty()) std::filesystem::create_directories(parent, ec);
        ok = IMG_SavePNG(s.get(), path.c_str()) == 0;
    }
    if (ok)
        engine::Log::Debug("screenshot saved: " + path);
    else
        engine::Log::Error("screenshot failed: " + path + ": " + SDL_GetError());
    return ok;
}

}  // namespace sdl

#include "platform/sdl/sdl_renderer.h"

#include <SDL_image.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "engine/engine.h"
#include "engine/log.h"

namespace sdl {

using engine::Color;
using engine::DrawItem;
using engine::Rect;

namespace {

using uchar = unsigned char;

Uint8 Channel(float v) {
    return Uint8(std::lround(engine::Clamp01(v) * 255.f));
}
SDL_Color ToSdl(Color c) {
    return {Channel(c.r), Channel(c.g), Channel(c.b), Channel(c.a)};
}

// Frames in a row whose back buffer lost the last frame before it is no
// longer checked.
constexpr int kMarkMisses = 60;

// Texts not drawn for this many frames give their textures back.
constexpr long long kTextIdleFrames = 90;
constexpr size_t kTextCacheSoftLimit = 192;
// Texts growing or shrinking on a card's bounce leave a texture per size
// behind: past this many bytes of texts not drawn this frame, the longest
// idle go at once.
constexpr size_t kTextIdleBytes = size_t(1536) << 10;

size_t TextureBytes(int w, int h) {
    return size_t(std::max(0, w)) * size_t(std::max(0, h)) * 4;
}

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
        softwareTarget_ = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
        if (info.max_texture_width > 0)
            options_.maxTextureSide = std::min(options_.maxTextureSide, info.max_texture_width);
        if (info.max_texture_height > 0)
            options_.maxTextureSide = std::min(options_.maxTextureSide, info.max_texture_height);
    }
}

SDL_Point Renderer::OutputSize() const {
    SDL_Point s{0, 0};
    if (renderer_) SDL_GetRendererOutputSize(renderer_, &s.x, &s.y);
    return s;
}

int Renderer::width() const {
    return OutputSize().x;
}
int Renderer::height() const {
    return OutputSize().y;
}

// ---- textures -------------------------------------------------------------------

SDL_Point ArtPixelSize(engine::Vec2 worldSize, float pixelsPerUnit, int maxSide) {
    float w = std::max(1.f, worldSize.x * pixelsPerUnit);
    float h = std::max(1.f, worldSize.y * pixelsPerUnit);
    float side = float(std::max(1, maxSide));
    if (w > side || h > side) {
        float k = side / std::max(w, h);
        w *= k;
        h *= k;
    }
    return {std::max(1, int(std::lround(w))), std::max(1, int(std::lround(h)))};
}

float NeededPixelsPerUnit(const DrawItem& item, float viewPixelsPerUnit) {
    const engine::Sprite* s = item.sprite;
    if (!s) return 0;
    // The texture covers uv of its own world size over textureRect of the quad.
    engine::Vec2 world = engine::Sprites().TextureSize(s->texture);
    float px =
        std::fabs(item.local.w) * std::hypot(item.a, item.b) * viewPixelsPerUnit * s->textureRect.w;
    float py =
        std::fabs(item.local.h) * std::hypot(item.c, item.d) * viewPixelsPerUnit * s->textureRect.h;
    float tw = std::max(1e-6f, std::fabs(s->uv.w) * world.x),
          th = std::max(1e-6f, std::fabs(s->uv.h) * world.y);
    return std::max(px / tw, py / th);
}

namespace {

// FNV-1a over the art's text: the cache key that changes with the art.
uint64_t ContentKey(const std::string& text) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

std::string CacheName(const std::string& id, uint64_t key, SDL_Point size) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "-%016llx-%dx%d.png", static_cast<unsigned long long>(key),
                  size.x, size.y);
    return id + buf;
}

// Whether a file name is a cache entry of this art id (of any content or size).
bool IsEntryOf(const std::string& file, const std::string& id) {
    if (file.size() <= id.size() + 1 || file.compare(0, id.size(), id) != 0 ||
        file[id.size()] != '-')
        return false;
    std::string rest = file.substr(id.size() + 1);
    return rest.size() > 21 && rest[16] == '-' && rest.ends_with(".png") &&
           std::all_of(rest.begin(), rest.begin() + 16,
                       [](char c) { return std::isxdigit(uchar(c)) != 0; });
}

// The SVG with its root's size set to exactly w x h pixels, stretched to it:
// the loader otherwise keeps the view box's aspect, and a side whose pixel
// count was rounded would end in a half-covered column (a seam between tiles).
std::string FitSvg(const std::string& svg, SDL_Point size) {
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
                  size.x, size.y);
    return svg.substr(0, open) + head + tag + svg.substr(close);
}

// The surface as RGBA32, taken over. The loaders mostly give that already,
// and a copy of a large picture would only double its transient weight.
SDL_Surface* AsRgba(SDL_Surface* s) {
    if (s->format->format == SDL_PIXELFORMAT_RGBA32) return s;
    SDL_Surface* copy = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(s);
    return copy;
}

// What a picture's alpha says, read in one pass over its pixels.
struct AlphaScan {
    bool opaque = true;  // every pixel
    // The part holding any paint, normalised (origin top-left), one texel
    // wider all round for the filter's reach; empty when wholly see-through.
    Rect painted{0, 0, 1, 1};
    // The longest run of rows opaque across the whole width, as the
    // normalised rows (origin top) where the filter reads only those texels;
    // an empty range when there is none. What is drawn under them is never seen.
    std::pair<float, float> solid{0, 1};
};

AlphaScan ScanAlpha(SDL_Surface* s) {
    AlphaScan a;
    if (s->h <= 0) a.solid = {0, 0};
    const Uint32 amask = s->format->Amask;
    if (!amask || s->w <= 0 || s->h <= 0) return a;
    SDL_LockSurface(s);
    int x0 = s->w, y0 = s->h, x1 = -1, y1 = -1, best0 = 0, best1 = 0;
    for (int y = 0, run = 0; y < s->h; ++y) {
        const Uint32* row =
            reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch);
        bool solid = true;
        int first = -1, last = -1;
        for (int x = 0; x < s->w; ++x) {
            const Uint32 alpha = row[x] & amask;
            solid = solid && alpha == amask;
            if (alpha) {
                if (first < 0) first = x;
                last = x;
            }
        }
        if (first >= 0) {
            x0 = std::min(x0, first);
            x1 = std::max(x1, last);
            y0 = std::min(y0, y);
            y1 = y;
        }
        a.opaque = a.opaque && solid;
        run = solid ? run + 1 : 0;
        if (run > best1 - best0) {
            best0 = y + 1 - run;
            best1 = y + 1;
        }
    }
    SDL_UnlockSurface(s);
    if (a.opaque) return a;
    if (x1 < 0) {
        a.painted = {0, 0, 0, 0};
    } else {
        x0 = std::max(0, x0 - 1);
        y0 = std::max(0, y0 - 1);
        x1 = std::min(s->w, x1 + 2);
        y1 = std::min(s->h, y1 + 2);
        const float w = float(s->w), h = float(s->h);
        a.painted = {float(x0) / w, float(y0) / h, float(x1 - x0) / w, float(y1 - y0) / h};
    }
    // Linear filtering reaches half a texel out; another texel of margin
    // keeps rounding on the safe side. The picture's own edges are clamped.
    const float h = float(s->h);
    float v0 = best0 == 0 ? 0.f : float(best0) + 1.5f, v1 = best1 == s->h ? h : float(best1) - 1.5f;
    a.solid = best1 <= best0 || v1 <= v0 ? std::pair{0.f, 0.f} : std::pair{v0 / h, v1 / h};
    return a;
}

}  // namespace

// One texture to make: from the cache folder when it holds a sound entry,
// else from the SVG (and then kept there).
struct ArtJob {
    std::string id;
    const std::string* svg = nullptr;
    SDL_Point size{0, 0};
    std::string cacheDir;
    SDL_Surface* surface = nullptr;
    bool fromCache = false;
    AlphaScan alpha;
    bool keep = true;  // write what was rasterised to the cache folder
    bool prefetched = false;
    std::string error, note;

    void Run() {
        std::string path;
        uint64_t key = ContentKey(*svg);
        if (!cacheDir.empty()) {
            path = cacheDir + "/" + CacheName(id, key, size);
            std::error_code ec;
            if (std::filesystem::exists(path, ec)) {
                SDL_Surface* s = IMG_Load(path.c_str());
                // The SVG loader may round a side up by a pixel to keep the aspect.
                if (s && std::abs(s->w - size.x) <= 1 && std::abs(s->h - size.y) <= 1)
                    surface = AsRgba(std::exchange(s, nullptr));
                if (s) SDL_FreeSurface(s);
                if (surface) {
                    fromCache = true;
                } else {
                    note = "art cache entry " + path + " is damaged; making it again";
                }
            }
        }
        if (!surface) {
            const std::string fitted = FitSvg(*svg, size);
            SDL_RWops* rw = SDL_RWFromConstMem(fitted.data(), int(fitted.size()));
            SDL_Surface* s = rw ? IMG_LoadSizedSVG_RW(rw, size.x, size.y) : nullptr;
            if (rw) SDL_RWclose(rw);
            if (!s) {
                error = "cannot rasterise art \"" + id + "\": " + IMG_GetError();
                return;
            }
            surface = AsRgba(s);
            if (!surface) {
                error = "cannot rasterise art \"" + id + "\": " + SDL_GetError();
                return;
            }
            if (!path.empty() && keep) Keep(path);
        }
        alpha = ScanAlpha(surface);
    }

    // Keeps a picture made with keep off, once its texture is made.
    void KeepMade() {
        if (fromCache || !surface || cacheDir.empty()) return;
        Keep(cacheDir + "/" + CacheName(id, ContentKey(*svg), size));
    }

    // Written aside and renamed, so a crash never leaves half an entry; older
    // entries of the same art go, so the folder holds one per art id.
    void Keep(const std::string& path) {
        std::error_code ec;
        std::filesystem::create_directories(cacheDir, ec);
        std::string tmp = path + ".tmp";
        if (IMG_SavePNG(surface, tmp.c_str()) != 0) {
            note = "cannot keep rasterised art in " + cacheDir + ": " + IMG_GetError();
            std::filesystem::remove(tmp, ec);
            return;
        }
        std::filesystem::rename(tmp, path, ec);
        if (ec) {
            note = "cannot keep rasterised art in " + cacheDir + ": " + ec.message();
            std::filesystem::remove(tmp, ec);
            return;
        }
        const std::string mine = std::filesystem::path(path).filename().string();
        for (const auto& f : std::filesystem::directory_iterator(cacheDir, ec)) {
            std::string name = f.path().filename().string();
            if (name != mine && IsEntryOf(name, id)) std::filesystem::remove(f.path(), ec);
        }
    }
};

// One picture to make, once, by whichever thread gets to it first: a worker
// making it ahead, or a frame that cannot wait any longer.
struct ArtTask {
    ArtJob job;
    std::atomic<int> state{0};  // 0 waiting, 1 being made, 2 made
    bool claimed = false;       // prefetched: taken by a renderer
    std::mutex mutex;
    std::condition_variable made;

    ~ArtTask() {
        if (job.surface) SDL_FreeSurface(job.surface);
    }
    bool Made() const { return state.load() == 2; }
    // Makes the picture on this thread unless another has started it; then
    // waits for that one.
    void Make() {
        int expected = 0;
        if (state.compare_exchange_strong(expected, 1)) {
            job.Run();
            {
                std::lock_guard<std::mutex> lock(mutex);
                state.store(2);
            }
            made.notify_all();
            return;
        }
        std::unique_lock<std::mutex> lock(mutex);
        made.wait(lock, [&] { return state.load() == 2; });
    }
};

// The work on art that need not hold up a frame: art under a cover, made
// before anyone sees it, and cache entries written after their texture is
// made. One thread, in order, so that the entries of one art are written in
// the order they were made, and the frame loop keeps the other cores.
class ArtWorker {
  public:
    ~ArtWorker() {
        Start();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }
    void Make(std::shared_ptr<ArtTask> task) {
        Post([task = std::move(task)] { task->Make(); }, true);
    }
    // Pictures not yet begun are let go; entries to write stay queued.
    void DropMakes() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::erase_if(queue_, [](const Work& w) { return w.make; });
    }
    // Writes the job's surface to the cache folder and frees it.
    void Keep(ArtJob job) {
        Post(
            [this, job = std::move(job)]() mutable {
                job.KeepMade();
                SDL_FreeSurface(std::exchange(job.surface, nullptr));
                if (!job.note.empty()) {
                    std::lock_guard<std::mutex> lock(mutex_);
                    notes_.push_back(std::move(job.note));
                }
            },
            false);
    }
    // Lines to log on the caller's thread (the log is not the worker's).
    std::vector<std::string> TakeNotes() {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::exchange(notes_, {});
    }
    // Work is only queued until this is called: the first frame keeps the
    // cores to itself.
    void Start() {
        std::lock_guard<std::mutex> lock(mutex_);
        started_ = true;
        if (!queue_.empty() && !thread_.joinable()) thread_ = std::thread([this] { Loop(); });
    }
    void Finish() {
        Start();
        std::unique_lock<std::mutex> lock(mutex_);
        idle_.wait(lock, [&] { return queue_.empty() && !busy_; });
    }

  private:
    struct Work {
        std::function<void()> run;
        bool make = false;
    };

    void Post(std::function<void()> f, bool make) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queue_.push_back({std::move(f), make});
            if (started_ && !thread_.joinable()) thread_ = std::thread([this] { Loop(); });
        }
        wake_.notify_one();
    }
    // What is still queued when the thread is told to stop is done first: the
    // cache keeps what was made, even in a run closed at once.
    void Loop() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
            if (queue_.empty()) {
                SDL_TLSCleanup();  // SDL frees a thread's error text only for its own threads
                return;
            }
            std::function<void()> f = std::move(queue_.front().run);
            queue_.pop_front();
            busy_ = true;
            lock.unlock();
            f();
            f = nullptr;
            lock.lock();
            busy_ = false;
            if (queue_.empty()) idle_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<Work> queue_;
    std::vector<std::string> notes_;
    std::thread thread_;
    bool busy_ = false, stop_ = false, started_ = false;
};

namespace {

// Art made while the window opens, for the first frame. A renderer takes
// what it wants at the size made; what it does not take goes after its first
// frame.
struct PrefetchStore {
    std::mutex mutex;
    std::vector<std::unique_ptr<ArtTask>> entries;
    std::vector<std::thread> threads;
    std::atomic<size_t> next{0};

    // The prefetched surface for this id and size, made now if no thread got
    // to it yet; false when none was asked for. The caller owns the surface.
    bool Take(ArtJob& j) {
        ArtTask* found = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (auto& e : entries)
                if (!e->claimed && e->job.id == j.id && e->job.size.x == j.size.x &&
                    e->job.size.y == j.size.y && e->job.svg == j.svg &&
                    e->job.cacheDir == j.cacheDir) {
                    e->claimed = true;
                    found = e.get();
                    break;
                }
        }
        if (!found) return false;
        found->Make();
        j.surface = std::exchange(found->job.surface, nullptr);
        j.alpha = found->job.alpha;
        j.fromCache = found->job.fromCache;
        j.error = found->job.error;
        j.note = found->job.note;
        return true;
    }
    // Stops the threads once their picture is made and frees what nobody took.
    void Release() {
        next.store(SIZE_MAX / 2);
        for (auto& t : threads) t.join();
        threads.clear();
        std::lock_guard<std::mutex> lock(mutex);
        entries.clear();
    }
    ~PrefetchStore() { Release(); }
};

PrefetchStore& Prefetch() {
    static PrefetchStore store;
    return store;
}

}  // namespace

void PrefetchArt(float pixelsPerUnit, const std::string& cacheDir,
                 const std::vector<PrefetchItem>& items) {
    PrefetchStore& store = Prefetch();
    store.Release();                   // a second call replaces the first
    std::map<std::string, float> ids;  // texture: pixels per unit
    for (const PrefetchItem& item : items)
        if (const engine::Sprite* sprite = engine::Sprites().Get(item.sprite);
            sprite && !sprite->texture.empty()) {
            engine::Vec2 world = engine::Sprites().TextureSize(sprite->texture);
            float side = std::max(world.x, world.y);
            ids[sprite->texture] = item.pixels > 0 && side > 0 ? item.pixels / side : pixelsPerUnit;
        }
    if (ids.empty()) return;
    // The sizes the last start kept are the best guess (a full screen, a
    // resized window); else the size a view as high as the window shows.
    std::map<std::string, SDL_Point> kept;
    std::error_code ec;
    if (!cacheDir.empty())
        for (const auto& f : std::filesystem::directory_iterator(cacheDir, ec)) {
            std::string name = f.path().filename().string();
            size_t dash = name.rfind('-');
            if (dash == std::string::npos || dash < 17) continue;
            std::string id = name.substr(0, dash - 17);
            SDL_Point size{0, 0};
            if (!ids.count(id) || !IsEntryOf(name, id) ||
                std::sscanf(name.c_str() + dash + 1, "%dx%d.png", &size.x, &size.y) != 2)
                continue;
            const std::string* svg = engine::Sprites().ArtText(id);
            if (svg && name == CacheName(id, ContentKey(*svg), size)) kept[id] = size;
        }
    {
        std::lock_guard<std::mutex> lock(store.mutex);
        for (const auto& [id, ppu] : ids) {
            const std::string* svg = engine::Sprites().ArtText(id);
            if (!svg) continue;
            auto p = std::make_unique<ArtTask>();
            p->job.id = id;
            p->job.svg = svg;
            auto k = kept.find(id);
            p->job.size = k != kept.end() ? k->second
                                          : ArtPixelSize(engine::Sprites().TextureSize(id),
                                                         std::round(ppu), 4096);
            p->job.cacheDir = cacheDir;
            p->job.keep = false;  // kept once a renderer takes it: a wrong guess must not push out
                                  // a used entry
            store.entries.push_back(std::move(p));
        }
    }
    // Beside the window's creation, which wants most of a core of its own.
    size_t n = std::min<size_t>(
        {store.entries.size(), 2, std::max(1u, std::thread::hardware_concurrency() / 2)});
    store.next.store(0);
    for (size_t i = 0; i < n; ++i)
        store.threads.emplace_back([&store] {
            for (size_t k; (k = store.next.fetch_add(1)) < store.entries.size();)
                store.entries[k]->Make();
            SDL_TLSCleanup();  // SDL frees a thread's error text only for its own threads
        });
}

Renderer::~Renderer() {
    // Art being made and entries being written finish first, so that the
    // next start reads back what this one asked for; with no cache folder
    // the pictures not yet begun have no use.
    if (worker_) {
        if (options_.artCacheDir.empty()) worker_->DropMakes();
        worker_->Finish();
        for (const std::string& note : worker_->TakeNotes()) engine::Log::Error(note);
        worker_.reset();
    }
    for (auto& [_, t] : art_)
        if (t.texture) SDL_DestroyTexture(t.texture);
    for (auto& [_, t] : texts_)
        if (t.texture) SDL_DestroyTexture(t.texture);
    if (renderer_) SDL_DestroyRenderer(renderer_);
}

Renderer::ArtTexture* Renderer::ArtEntry(const std::string& id) {
    auto it = art_.find(id);
    if (it != art_.end()) return &it->second;
    ArtTexture& t = art_[id];
    t.svg = options_.art(id);
    t.world = engine::Sprites().TextureSize(id);
    if (!t.svg) {
        t.failed = true;  // one error line per texture
        engine::Log::Error("no art for texture \"" + id + "\"");
    }
    return &t;
}

const Renderer::ArtTexture* Renderer::Art(const std::string& id) {
    if (id.empty()) return nullptr;
    const ArtTexture* t = ArtEntry(id);
    return t->texture ? t : nullptr;
}

void Renderer::DropArt() {
    for (auto& [_, t] : art_) {
        if (t.texture) SDL_DestroyTexture(t.texture);
        t.texture = nullptr;
        t.pending.reset();  // made for the old size: let go when done
        t.w = t.h = 0;
        t.ppu = 0;
    }
}

SDL_Point Renderer::ArtSize(const std::string& id) const {
    auto it = art_.find(id);
    if (it == art_.end() || !it->second.texture) return {0, 0};
    return {it->second.w, it->second.h};
}

ArtWorker& Renderer::Worker() {
    if (!worker_) worker_ = std::make_unique<ArtWorker>();
    return *worker_;
}

void Renderer::FinishArtWork() {
    if (worker_) worker_->Finish();
}

size_t Renderer::CoverIndex(const engine::DrawList& list) {
    // The last interface item hiding all drawn before it: an upright, opaque,
    // unclipped image over the whole output, plain or of opaque art.
    for (size_t i = list.ui.size(); i-- > 0;) {
        const DrawItem& it = list.ui[i];
        if (it.kind != DrawItem::Kind::Image || it.clip || it.b != 0 || it.c != 0 ||
            ToSdl(it.color).a != 255)
            continue;
        const engine::Image* img = it.image;
        if (img && img->type == engine::Image::Type::Filled) continue;
        if (it.sprite) {
            const engine::Sprite& s = *it.sprite;
            if (!s.fill.empty() || (img && img->preserveAspect) ||
                s.textureRect != Rect{0, 0, 1, 1})
                continue;
            const ArtTexture* t = Art(s.texture);
            if (!t || !t->opaque) continue;
        }
        if (OverWholeOutput(it, it.local)) return i;
    }
    return SIZE_MAX;
}

void Renderer::Install(ArtTexture& t, ArtJob& j) {
    if (!j.note.empty()) engine::Log::Error(j.note);
    if (!j.surface) {
        engine::Log::Error(j.error);
        t.failed = true;
        return;
    }
    SDL_Texture* tex = SDL_CreateTextureFromSurface(renderer_, j.surface);
    if (!tex) {
        engine::Log::Error("cannot make a texture of art \"" + j.id + "\": " + SDL_GetError());
        SDL_FreeSurface(std::exchange(j.surface, nullptr));
        t.failed = true;
        return;
    }
    if (t.texture) SDL_DestroyTexture(t.texture);
    t.texture = tex;
    t.w = j.surface->w;
    t.h = j.surface->h;
    t.ppu = t.world.x > 0 ? float(t.w) / t.world.x : t.wanted;
    t.opaque = j.alpha.opaque;
    t.painted = j.alpha.painted;
    t.solid = j.alpha.solid;
    t.blending = true;
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(tex, SDL_ScaleModeLinear);
    ++(j.prefetched ? prefetched_ : j.fromCache ? loaded_ : rasterised_);
    // Made with keep off: written to the cache folder off the frame.
    if (!j.fromCache && !j.keep && !j.cacheDir.empty())
        Worker().Keep(std::move(j));
    else
        SDL_FreeSurface(j.surface);
    j.surface = nullptr;
}

void Renderer::PrepareArt(const engine::DrawList& list) {
    // A new output size is a new size class: art is made again at its size.
    const SDL_Point size{int(view_.width), int(view_.height)};
    if (size.x != artFor_.x || size.y != artFor_.y) {
        DropArt();
        artFor_ = size;
    }
    if (worker_) {
        if (frame_ > 1) worker_->Start();
        for (const std::string& note : worker_->TakeNotes()) engine::Log::Error(note);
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
        ArtTexture* t = ArtEntry(it.sprite->texture);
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

    // Missing textures, and those shown clearly larger than they were made.
    std::vector<ArtJob> jobs;
    std::vector<ArtTexture*> targets, waits;
    for (auto& [id, t] : art_) {
        if (t.pending && t.pending->Made()) {
            // Made in the background; a texture of the size that was wanted then.
            std::shared_ptr<ArtTask> done = std::move(t.pending);
            Install(t, done->job);
        }
        if (t.failed || t.wanted <= 0) continue;
        if (t.texture && t.wanted <= t.ppu * 1.25f) continue;
        ArtJob j;
        j.id = id;
        j.svg = t.svg;
        j.size = ArtPixelSize(t.world, std::round(t.wanted), options_.maxTextureSide);
        if (t.texture && j.size.x == t.w && j.size.y == t.h) continue;
        if (t.pending && t.pending->job.size.x == j.size.x && t.pending->job.size.y == j.size.y) {
            if (t.shown) waits.push_back(&t);  // seen now: made here unless the worker is at it
            continue;
        }
        j.cacheDir = options_.artCacheDir;
        if (!t.shown) {
            t.pending = std::make_shared<ArtTask>();
            t.pending->job = std::move(j);
            Worker().Make(t.pending);
            continue;
        }
        j.keep = false;  // written after its texture is made, off the frame
        jobs.push_back(std::move(j));
        targets.push_back(&t);
    }
    if (jobs.empty() && waits.empty()) return;
    // The first frame needs most of the art at once: made side by side.
    std::atomic<size_t> next{0};
    const size_t count = jobs.size() + waits.size();
    auto work = [&] {
        for (size_t i; (i = next.fetch_add(1)) < count;) {
            if (i >= jobs.size())
                waits[i - jobs.size()]->pending->Make();
            else if (Prefetch().Take(jobs[i]))
                jobs[i].prefetched = true;
            else
                jobs[i].Run();
        }
    };
    size_t helpers =
        std::min<size_t>(count - 1, std::max(1u, std::thread::hardware_concurrency()) - 1);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < helpers; ++i)
        threads.emplace_back([&work] {
            work();
            SDL_TLSCleanup();  // SDL frees a thread's error text only for its own threads
        });
    work();
    for (auto& th : threads) th.join();
    // What the first frame did not take, nobody will.
    Prefetch().Release();

    for (size_t i = 0; i < jobs.size(); ++i) Install(*targets[i], jobs[i]);
    for (ArtTexture* t : waits) {
        std::shared_ptr<ArtTask> done = std::move(t->pending);
        Install(*t, done->job);
    }
}

const Renderer::Texture* Renderer::Text(const std::string& text, int pixelSize, bool bold,
                                        int wrapWidth, TextAlign align) {
    // Colour is not part of the key: glyphs are white and tinted when drawn.
    std::string key = text;
    key += '\x1f';
    key += std::to_string(pixelSize) + (bold ? "b" : "r") + std::to_string(wrapWidth) +
           char('0' + int(align));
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
    textBytes_ += TextureBytes(t.w, t.h);
    ++textsMade_;
    SDL_FreeSurface(s);
    if (!t.texture) return nullptr;
    SDL_SetTextureBlendMode(t.texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t.texture, SDL_ScaleModeLinear);
    return &t;
}

void Renderer::EvictTexts() {
    auto drop = [&](std::map<std::string, Texture>::iterator it) {
        if (it->second.texture) SDL_DestroyTexture(it->second.texture);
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

// ---- geometry -------------------------------------------------------------------

SDL_FPoint Renderer::Project(const DrawItem& it, float lx, float ly) const {
    float wx = it.a * lx + it.c * ly + it.tx;
    float wy = it.b * lx + it.d * ly + it.ty;
    return view_.ToPixel(wx, wy);
}

SDL_FPoint Renderer::SnapOffset(const DrawItem& it) const {
    if (!it.snap || it.b != 0 || it.c != 0) return {0, 0};
    SDL_FPoint p = Project(it, it.local.x, it.local.y + it.local.h);
    return {std::round(p.x) - p.x, std::round(p.y) - p.y};
}

void Renderer::Quad(const DrawItem& item, Rect l, Rect uv, SDL_Texture* texture, SDL_Color color) {
    // uv is in texture space, origin top-left: its top edge goes with the quad's top.
    float u0 = uv.x, v0 = uv.y, u1 = uv.x + uv.w, v1 = uv.y + uv.h;
    SDL_Vertex v[4];
    v[0] = {Project(item, l.x, l.y + l.h), color, {u0, v0}};        // top-left
    v[1] = {Project(item, l.x + l.w, l.y + l.h), color, {u1, v0}};  // top-right
    v[2] = {Project(item, l.x + l.w, l.y), color, {u1, v1}};        // bottom-right
    v[3] = {Project(item, l.x, l.y), color, {u0, v1}};              // bottom-left
    if (item.snap) {
        SDL_FPoint d = SnapOffset(item);
        for (SDL_Vertex& x : v) {
            x.position.x += d.x;
            x.position.y += d.y;
        }
    }
    static const int indices[6] = {0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(renderer_, texture, v, 4, indices, 6);
    SDL_FPoint p[4] = {v[0].position, v[1].position, v[2].position, v[3].position};
    CountShaded(p, 4);
}

void Renderer::CountShaded(const SDL_FPoint* p, int n) {
    // The polygon's area, scaled by the share of its bounds that is on screen:
    // exact for upright quads, close enough for turned ones.
    float area = 0, x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (int i = 0; i < n; ++i) {
        const SDL_FPoint& a = p[i];
        const SDL_FPoint& b = p[(i + 1) % n];
        area += a.x * b.y - b.x * a.y;
        x0 = std::min(x0, a.x);
        x1 = std::max(x1, a.x);
        y0 = std::min(y0, a.y);
        y1 = std::max(y1, a.y);
    }
    float box = (x1 - x0) * (y1 - y0);
    if (box <= 0) return;
    float vx = std::max(0.f, std::min(x1, float(area_.x1)) - std::max(x0, float(area_.x0)));
    float vy = std::max(0.f, std::min(y1, float(area_.y1)) - std::max(y0, float(area_.y0)));
    shaded_ += double(std::fabs(area) * 0.5f) * double(vx * vy / box);
}

void Renderer::CountShaded(const SDL_Rect& r) {
    SDL_FPoint p[4] = {{float(r.x), float(r.y)},
                       {float(r.x + r.w), float(r.y)},
                       {float(r.x + r.w), float(r.y + r.h)},
                       {float(r.x), float(r.y + r.h)}};
    CountShaded(p, 4);
}

bool Renderer::Hidden(const DrawItem& item) const {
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

SDL_Rect Renderer::ClipPixels(const DrawItem& item) const {
    // Clip rectangles come with the origin at the lower-left corner.
    const Rect& c = item.clipRect;
    int x0 = int(std::floor(c.x)), x1 = int(std::ceil(c.x + c.w));
    int top = int(std::floor(view_.height - (c.y + c.h))),
        bottom = int(std::ceil(view_.height - c.y));
    return {x0, top, std::max(0, x1 - x0), std::max(0, bottom - top)};
}

void Renderer::ApplyClip(const SDL_Rect* rect) {
    if (!rect && !clipping_) return;
    if (rect && clipping_ && SDL_RectEquals(rect, &clip_)) return;
    clipping_ = rect != nullptr;
    if (rect) clip_ = *rect;
    SDL_RenderSetClipRect(renderer_, rect);
}

void Renderer::SetClip(const DrawItem& item) {
    if (!item.clip && !regional_) {
        ApplyClip(nullptr);
        return;
    }
    SDL_Rect r = item.clip ? ClipPixels(item) : SDL_Rect{};
    if (regional_) {
        SDL_Rect area{area_.x0, area_.y0, area_.x1 - area_.x0, area_.y1 - area_.y0};
        if (!item.clip)
            r = area;
        else if (!SDL_IntersectRect(&r, &area, &r))
            r = {};
    }
    if (r.w <= 0 || r.h <= 0) r = {-1, -1, 1, 1};  // an empty view shows nothing
    ApplyClip(&r);
}

void Renderer::DrawSprite(const DrawItem& item) {
    if (!item.sprite) return;
    DrawArt(item, item.local, item.sprite->uv, ToSdl(item.color));
}

void Renderer::DrawFill(const DrawItem& item, Rect l, SDL_Color tint) {
    const auto& stops = item.sprite->fill;
    bool opaque = tint.a == 255;
    for (const auto& s : stops) opaque = opaque && s.color.a >= 1.f;
    auto colour = [&](Color c) {
        return ToSdl({c.r * float(tint.r) / 255.f, c.g * float(tint.g) / 255.f,
                      c.b * float(tint.b) / 255.f, c.a * float(tint.a) / 255.f});
    };
    // One band per pair of stops, colours interpolated between its edges.
    std::array<SDL_Vertex, 64> v;
    std::array<int, 96> idx;
    int nv = 0, ni = 0;
    for (size_t i = 0; i < stops.size() && nv + 2 <= int(v.size()); ++i) {
        float y = l.y + l.h * (1 - engine::Clamp01(stops[i].offset));
        SDL_Color c = colour(stops[i].color);
        v[size_t(nv)] = {Project(item, l.x, y), c, {0, 0}};
        v[size_t(nv) + 1] = {Project(item, l.x + l.w, y), c, {0, 0}};
        if (nv >= 2 && ni + 6 <= int(idx.size())) {
            for (int k : {nv - 2, nv - 1, nv + 1, nv - 2, nv + 1, nv}) idx[size_t(ni++)] = k;
        }
        nv += 2;
    }
    if (ni == 0) return;
    if (opaque) SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_RenderGeometry(renderer_, nullptr, v.data(), nv, idx.data(), ni);
    if (opaque) SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    // The bands between the first and the last stop: the rest is not drawn.
    float top = engine::Clamp01(stops.front().offset),
          bottom = engine::Clamp01(stops.back().offset);
    Rect band{l.x, l.y + l.h * (1 - bottom), l.w, l.h * (bottom - top)};
    SDL_FPoint p[4] = {Project(item, band.x, band.y), Project(item, band.x + band.w, band.y),
                       Project(item, band.x + band.w, band.y + band.h),
                       Project(item, band.x, band.y + band.h)};
    CountShaded(p, 4);
}

bool Renderer::PaintedQuad(const ArtTexture& t, const engine::Sprite& s, Rect local, Rect uv,
                           Rect& part, Rect& tuv) const {
    const Rect& tr = s.textureRect;
    part = {local.x + tr.x * local.w, local.y + (1 - tr.y - tr.h) * local.h, tr.w * local.w,
            tr.h * local.h};
    tuv = uv;
    // The see-through margins of a picture leave every pixel as it was: only
    // the painted part is drawn. (Not in software, whose blits of a part land
    // a pixel apart from those of the whole.)
    const Rect& p = t.painted;
    if (softwareTarget_ || t.opaque || p == Rect{0, 0, 1, 1} || uv.w <= 0 || uv.h <= 0) return true;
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

void Renderer::DrawArt(const DrawItem& item, Rect local, Rect uv, SDL_Color color) {
    const engine::Sprite& s = *item.sprite;
    if (!s.fill.empty()) DrawFill(item, local, color);
    ArtTexture* t = s.texture.empty() ? nullptr : ArtEntry(s.texture);
    if (!t || !t->texture) return;
    Rect part;
    if (!PaintedQuad(*t, s, local, uv, part, uv)) return;
    // Opaque art is copied, not blended: the same pixels for less work.
    bool blend = !(t->opaque && color.a == 255);
    if (blend != t->blending) {
        SDL_SetTextureBlendMode(t->texture, blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
        t->blending = blend;
    }
    Quad(item, part, uv, t->texture, color);
}

bool Renderer::CoversScreen(const DrawItem& item) {
    // Only an upright, opaque quad over the whole output makes clearing useless.
    if (item.kind != DrawItem::Kind::Sprite || !item.sprite || item.b != 0 || item.c != 0)
        return false;
    if (ToSdl(item.color).a != 255) return false;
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
        const ArtTexture* t = Art(s.texture);
        if (!t || !t->opaque || s.textureRect != Rect{0, 0, 1, 1}) return false;
        area = item.local;
    }
    return OverWholeOutput(item, area);
}

bool Renderer::OverWholeOutput(const DrawItem& item, const Rect& area) const {
    SDL_FPoint a = Project(item, area.x, area.y),
               b = Project(item, area.x + area.w, area.y + area.h);
    return std::min(a.x, b.x) <= 0 && std::max(a.x, b.x) >= view_.width &&
           std::min(a.y, b.y) <= 0 && std::max(a.y, b.y) >= view_.height;
}

void Renderer::DrawImage(const DrawItem& item) {
    const engine::Image* img = item.image;
    SDL_Color color = ToSdl(item.color);
    if (color.a == 0) return;
    Rect local = item.local;
    Rect uv{0, 0, 1, 1};
    const ArtTexture* tex = nullptr;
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
    if (item.sprite && (!img || img->type != engine::Image::Type::Filled)) {
        DrawArt(item, local, uv, color);
        return;
    }
    if (item.sprite) {
        tex = Art(item.sprite->texture);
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
    Quad(item, local, uv, tex ? tex->texture : nullptr, color);
}

void Renderer::DrawRadial(const DrawItem& item, const ArtTexture* tex, Rect local, Rect uv,
                          SDL_Color color, float amount) {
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
    SDL_RenderGeometry(renderer_, tex ? tex->texture : nullptr, verts.data(), int(verts.size()),
                       idx.data(), int(idx.size()));
    for (size_t i = 0; i + 2 < idx.size(); i += 3) {
        SDL_FPoint tri[3] = {verts[size_t(idx[i])].position, verts[size_t(idx[i + 1])].position,
                             verts[size_t(idx[i + 2])].position};
        CountShaded(tri, 3);
    }
}

bool Renderer::LayoutLabel(const DrawItem& item, LabelLayout& out) {
    const engine::Label* label = item.label;
    const LabelFit fit = fitter_.Fit(item, view_);
    if (!fit.visible) return false;
    // Drawn at fit.px (smaller than designed when the text is too long for its
    // box) but placed at the designed scale, so a shrunk text stays sharp.
    int col = int(label->alignment) % 3, row = int(label->alignment) / 3;
    TextAlign align = col == 0 ? TextAlign::Left : col == 1 ? TextAlign::Center : TextAlign::Right;
    const Texture* t = Text(fit.text, fit.px, label->bold, fit.wrap, align);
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

void Renderer::DrawLabel(const DrawItem& item, const LabelLayout& layout) {
    const engine::Label* label = item.label;
    const Texture* t = layout.texture;
    const float wanted = layout.wanted, x = layout.x, y = layout.y, w = layout.w, h = layout.h;
    const int px = layout.px;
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
            CountShaded(dst);
            SDL_SetTextureColorMod(t->texture, 255, 255, 255);
            SDL_SetTextureAlphaMod(t->texture, 255);
            return;
        }
        Quad(item, {x + ox, y + oy, w, h}, {0, 0, 1, 1}, t->texture, col8);
    };
    if (auto* shadow = label->gameObject().GetComponent<engine::Shadow>();
        shadow && shadow->enabled()) {
        Color sc = shadow->effectColor;
        sc.a *= label->color.a;
        if (shadow->outline) {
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

const Renderer::Texture* Renderer::GuiText(const engine::GuiLabel& g) {
    if (g.text.empty() || g.style.fontSize <= 0) return nullptr;
    int col = std::clamp(g.style.alignment, 0, 8) % 3;
    TextAlign align = col == 0 ? TextAlign::Left : col == 1 ? TextAlign::Center : TextAlign::Right;
    return Text(g.text, std::min(kMaxTextPixels, g.style.fontSize), false, 0, align);
}

void Renderer::DrawGui(const engine::GuiLabel& g) {
    const engine::Rect& r = g.screenRect;  // from the top-left corner here
    if (g.style.background.a > 0) {
        SDL_Color bg = ToSdl(g.style.background);
        SDL_SetRenderDrawColor(renderer_, bg.r, bg.g, bg.b, bg.a);
        SDL_FRect fr{r.x, r.y, r.w, r.h};
        SDL_RenderFillRectF(renderer_, &fr);
        SDL_FPoint p[4] = {{r.x, r.y}, {r.x + r.w, r.y}, {r.x + r.w, r.y + r.h}, {r.x, r.y + r.h}};
        CountShaded(p, 4);
    }
    const Texture* t = GuiText(g);
    if (!t) return;
    int col = std::clamp(g.style.alignment, 0, 8) % 3,
        row = std::clamp(g.style.alignment, 0, 8) / 3;
    float x = col == 0   ? r.x
              : col == 1 ? r.x + (r.w - float(t->w)) * 0.5f
                         : r.x + r.w - float(t->w);
    float y = row == 0   ? r.y
              : row == 1 ? r.y + (r.h - float(t->h)) * 0.5f
                         : r.y + r.h - float(t->h);
    SDL_Color c = ToSdl(g.style.textColor);
    SDL_SetTextureColorMod(t->texture, c.r, c.g, c.b);
    SDL_SetTextureAlphaMod(t->texture, c.a);
    SDL_Rect dst{int(std::lround(x)), int(std::lround(y)), t->w, t->h};
    SDL_RenderCopy(renderer_, t->texture, nullptr, &dst);
    CountShaded(dst);
    SDL_SetTextureColorMod(t->texture, 255, 255, 255);
    SDL_SetTextureAlphaMod(t->texture, 255);
}

// ---- what changed --------------------------------------------------------------

PixelBox Renderer::Box(const DrawItem& item, const Rect& l) const {
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    for (auto [lx, ly] :
         {std::pair{l.x, l.y}, {l.x + l.w, l.y}, {l.x, l.y + l.h}, {l.x + l.w, l.y + l.h}}) {
        SDL_FPoint p = Project(item, lx, ly);
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    const SDL_FPoint d = SnapOffset(item);
    auto px = [](float v) { return int(std::clamp(v, -1e6f, 1e6f)); };
    return {px(std::floor(x0 + d.x)), px(std::floor(y0 + d.y)), px(std::ceil(x1 + d.x)),
            px(std::ceil(y1 + d.y))};
}

PixelBox Renderer::ItemBox(const DrawItem& item, const LabelLayout* layout) const {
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
        SDL_Rect c = ClipPixels(item);
        b = b.Intersect({c.x, c.y, c.x + c.w, c.y + c.h});
    }
    return b;
}

uint64_t Renderer::Look(const DrawItem& item, const LabelLayout* layout) const {
    LookHash h;
    if (SDL_FPoint d = SnapOffset(item); item.snap && item.b == 0 && item.c == 0) {
        // Only the whole pixel it lands on counts, wherever the camera is.
        SDL_FPoint p = Project(item, item.local.x, item.local.y + item.local.h);
        h.Add(p.x + d.x).Add(p.y + d.y).Add(view_.pixelsPerUnit);
    } else {
        // The camera moves everything it shows, by under a pixel too.
        h.Add(view_.cameraX).Add(view_.cameraY).Add(view_.pixelsPerUnit).Add(item.tx).Add(item.ty);
    }
    h.Add(view_.width).Add(view_.height).Add(uint64_t(item.kind));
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

bool Renderer::SolidBand(const DrawItem& it, float& x0, float& x1, int& y0, int& y1) const {
    if (it.kind != DrawItem::Kind::Sprite || !it.sprite || !it.sprite->fill.empty() || it.b != 0 ||
        it.c != 0 || it.snap || it.clip || ToSdl(it.color).a != 255)
        return false;
    auto f = art_.find(it.sprite->texture);
    if (f == art_.end() || !f->second.texture) return false;
    const ArtTexture& t = f->second;
    Rect part, uv;
    if (t.solid.second <= t.solid.first ||
        !PaintedQuad(t, *it.sprite, it.local, it.sprite->uv, part, uv) || uv.w <= 0 || uv.h <= 0)
        return false;
    const float v0 = std::max(t.solid.first, uv.y), v1 = std::min(t.solid.second, uv.y + uv.h);
    if (v1 <= v0) return false;
    // The uv's top edge goes with the quad's top (local y grows upwards).
    auto localY = [&](float v) { return part.y + part.h * (1 - (v - uv.y) / uv.h); };
    SDL_FPoint a = Project(it, part.x, localY(v0)), b = Project(it, part.x + part.w, localY(v1));
    x0 = std::min(a.x, b.x);
    x1 = std::max(a.x, b.x);
    // Whole rows whose pixel centres the opaque part reaches.
    y0 = int(std::ceil(std::clamp(std::min(a.y, b.y), -1e6f, 1e6f)));
    y1 = int(std::floor(std::clamp(std::max(a.y, b.y), -1e6f, 1e6f)));
    return y1 > y0 && x1 > x0;
}

void Renderer::FindHidden(const engine::DrawList& list) {
    // Software blits land a pixel apart when clipped; under a cover nothing
    // of the world is drawn anyway.
    hiding_ = options_.skipHidden && !softwareTarget_ && cover_ == SIZE_MAX;
    if (!hiding_) return;
    solids_.Clear();
    seen_.resize(list.world.size());
    const int width = int(view_.width), height = int(view_.height);
    for (size_t i = list.world.size(); i-- > 0;) {
        seen_[i] = solids_.Visible(boxes_[i], width, height);
        float x0, x1;
        int y0, y1;
        if (!seen_[i].Empty() && SolidBand(list.world[i], x0, x1, y0, y1))
            solids_.Add(x0, x1, y0, y1);
    }
}

bool Renderer::PlanFrame(const engine::DrawList& list, SDL_Point size, bool kept) {
    damage_.Begin();
    boxes_.clear();
    drawn_.assign(list.ui.size(), 0);
    if (layouts_.size() < list.ui.size()) layouts_.resize(list.ui.size());
    // Fully transparent items leave no pixel, nor do those under an opaque
    // cover over the whole screen (the maker's logo on black, a closed
    // curtain): they are not looked at, nor laid out, nor drawn.
    const bool covered = cover_ != SIZE_MAX;
    // Looks are hashed only where a frame may be drawn in part.
    const bool track = options_.damage && !softwareTarget_;
    auto clear = [](const DrawItem& it) { return ToSdl(it.color).a == 0; };
    for (const DrawItem& it : list.world) {
        boxes_.push_back(covered || clear(it) ? PixelBox{} : ItemBox(it, nullptr));
        if (track && !covered && !clear(it)) damage_.Add(Look(it, nullptr), boxes_.back());
    }
    FindHidden(list);
    for (size_t i = 0; i < list.ui.size(); ++i) {
        const DrawItem& it = list.ui[i];
        const bool text = it.kind == DrawItem::Kind::Text;
        drawn_[i] = !(covered && i < cover_) && !clear(it) && !Hidden(it) &&
                    (!text || LayoutLabel(it, layouts_[i]));
        boxes_.push_back(drawn_[i] ? ItemBox(it, text ? &layouts_[i] : nullptr) : PixelBox{});
        // A UI item is never the same thing as a world one at the same place.
        if (track && drawn_[i])
            damage_.Add(Look(it, text ? &layouts_[i] : nullptr) ^ 0x5bd1e995ull, boxes_.back());
    }
    for (const engine::GuiLabel& g : list.gui) {
        const engine::Rect& r = g.screenRect;
        PixelBox b{int(std::floor(r.x)), int(std::floor(r.y)), int(std::ceil(r.x + r.w)),
                   int(std::ceil(r.y + r.h))};
        if (g.style.background.a <= 0) b = {};
        if (const Texture* t = GuiText(g)) {
            // As DrawGui places it, give or take the rounding.
            int col = std::clamp(g.style.alignment, 0, 8) % 3,
                row = std::clamp(g.style.alignment, 0, 8) / 3;
            float x = col == 0   ? r.x
                      : col == 1 ? r.x + (r.w - float(t->w)) * 0.5f
                                 : r.x + r.w - float(t->w);
            float y = row == 0   ? r.y
                      : row == 1 ? r.y + (r.h - float(t->h)) * 0.5f
                                 : r.y + r.h - float(t->h);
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
    return track && damage_.Finish(size.x, size.y, kept);
}

bool Renderer::BackBufferKept() {
    // SDL's software renderer turns quads into scaled blits, which land a
    // pixel apart when clipped: drawn in part, a box would show its seams.
    if (!options_.damage || softwareTarget_) return false;
    // A presented back buffer is undefined in general; drivers that copy it
    // to the window keep it. The mark left last frame tells which this is.
    if (!markSet_) return false;
    markSet_ = false;
    Uint32 px = 0;
    bool same = SDL_RenderReadPixels(renderer_, &markAt_, SDL_PIXELFORMAT_ARGB8888, &px, 4) == 0 &&
                (px & 0xffffff) == (markValue_ & 0xffffff);
    keptFrames_ = same ? keptFrames_ + 1 : 0;
    misses_ = same ? 0 : misses_ + 1;
    // Two marks in a row before the old pixels are trusted: a buffer swapped
    // with another could hold the same picture once by chance.
    return keptFrames_ >= 2;
}

void Renderer::MarkBackBuffer(SDL_Point size, bool cornerDrawn) {
    // Reading a pixel back waits for the frame to be drawn: where the buffer
    // is never kept, the mark stops after a second of misses.
    if (!options_.damage || softwareTarget_ || size.x <= 0 || size.y <= 0 || misses_ >= kMarkMisses)
        return;
    const SDL_Rect at{size.x - 1, size.y - 1, 1, 1};
    // A corner left as it was still shows the colour under last frame's mark;
    // only a corner drawn again is read back, which waits for the drawing.
    if (cornerDrawn || !underKnown_ || !SDL_RectEquals(&at, &markAt_)) {
        underKnown_ = false;
        if (SDL_RenderReadPixels(renderer_, &at, SDL_PIXELFORMAT_ARGB8888, &markUnder_, 4) != 0)
            return;
        underKnown_ = true;
    }
    markAt_ = at;
    // The corner pixel's blue, off by one to three steps, changing every
    // frame: no eye sees it, and a stale buffer cannot match it by chance.
    markValue_ = markUnder_ ^ Uint32(1 + frame_ % 3);
    FillCorner(markValue_);
    markSet_ = true;
}

void Renderer::FillCorner(Uint32 colour) {
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, Uint8(colour >> 16), Uint8(colour >> 8), Uint8(colour), 255);
    SDL_RenderFillRect(renderer_, &markAt_);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

// ---- the frame ------------------------------------------------------------------

void Renderer::DrawFrame(const engine::DrawList& list, const PixelBox* region) {
    regional_ = region != nullptr;
    area_ = region ? *region : PixelBox{0, 0, int(view_.width), int(view_.height)};
    const SDL_Rect areaRect{area_.x0, area_.y0, area_.x1 - area_.x0, area_.y1 - area_.y0};
    ApplyClip(region ? &areaRect : nullptr);
    const bool covered = cover_ != SIZE_MAX;
    if (!covered && (list.world.empty() || !CoversScreen(list.world.front()))) {
        SDL_Color clear = ToSdl(list.clearColor);
        SDL_SetRenderDrawColor(renderer_, clear.r, clear.g, clear.b, 255);
        if (region) {
            // Clearing ignores the clip rectangle: the box is filled instead.
            SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
            SDL_RenderFillRect(renderer_, &areaRect);
            SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
        } else {
            SDL_RenderClear(renderer_);
        }
        shaded_ += double(area_.Area());
    }
    size_t k = 0;
    for (const DrawItem& it : list.world) {
        const size_t i = k++;
        const PixelBox& b = boxes_[i];
        if (covered || (region && !b.Touches(*region))) continue;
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
            const SDL_Rect rows{area_.x0, area_.y0, area_.x1 - area_.x0, area_.y1 - area_.y0};
            ApplyClip(&rows);
            DrawSprite(it);
        }
        area_ = whole;
    }
    for (size_t i = 0; i < list.ui.size(); ++i) {
        const DrawItem& it = list.ui[i];
        const PixelBox& b = boxes_[k++];
        if (!drawn_[i] || (region && !b.Touches(*region))) continue;
        SetClip(it);
        if (it.kind == DrawItem::Kind::Text)
            DrawLabel(it, layouts_[i]);
        else if (it.kind == DrawItem::Kind::Image)
            DrawImage(it);
        else
            DrawSprite(it);
    }
    ApplyClip(region ? &areaRect : nullptr);
    for (const engine::GuiLabel& g : list.gui)
        if (const PixelBox& b = boxes_[k++]; !region || b.Touches(*region)) DrawGui(g);
    regional_ = false;
}

void Renderer::Render(const engine::DrawList& list) {
    if (!renderer_) return;
    ++frame_;
    const SDL_Point size = OutputSize();
    view_ = View::Of(list, size.x, size.y);
    const bool kept = BackBufferKept();
    clipping_ = false;
    SDL_RenderSetClipRect(renderer_, nullptr);
    // Untextured quads (plain panels, dimmers) blend with what is behind them.
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    const int made = rasterised_ + loaded_ + prefetched_;
    PrepareArt(list);
    // Art made again looks different under the same hash: all of it is drawn.
    // A cover's own picture may be among it.
    if (rasterised_ + loaded_ + prefetched_ != made) {
        damage_.Forget();
        cover_ = CoverIndex(list);
    }
    shaded_ = 0;
    bool cornerDrawn = true;
    if (PlanFrame(list, size, kept)) {
        ++partialFrames_;
        cornerDrawn = false;
        for (const PixelBox& b : damage_.boxes()) {
            DrawFrame(list, &b);
            cornerDrawn = cornerDrawn || b.Touches({size.x - 1, size.y - 1, size.x, size.y});
        }
    } else {
        DrawFrame(list, nullptr);
    }
    ApplyClip(nullptr);
    area_ = {0, 0, size.x, size.y};

    if (!capturePath_.empty()) {
        std::string path = std::move(capturePath_);
        capturePath_.clear();
        auto done = std::move(captureDone_);
        captureDone_ = nullptr;
        // A screenshot shows the corner without last frame's mark.
        if (!cornerDrawn && underKnown_) FillCorner(markUnder_);
        bool written = Capture(path);  // before presenting: the back buffer is undefined after
        if (done) done(written);
    }
    MarkBackBuffer(size, cornerDrawn);
    SDL_RenderPresent(renderer_);
    overdraw_ = shaded_ / (double(view_.width) * double(view_.height));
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
    bool ok =
        SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB24, s->pixels, s->pitch) == 0;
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

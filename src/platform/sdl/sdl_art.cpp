#include "platform/sdl/sdl_art.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "engine/engine.h"
#include "render/art_cache.h"

namespace sdl {

namespace {

// The surface as RGBA32. The loaders mostly give that already, and a copy
// of a large picture would only double its transient weight.
SurfacePtr AsRgba(SurfacePtr s) {
    if (!s || s->format->format == SDL_PIXELFORMAT_RGBA32) return s;
    return SurfacePtr(SDL_ConvertSurfaceFormat(s.get(), SDL_PIXELFORMAT_RGBA32, 0));
}

render::AlphaScan ScanSurface(SDL_Surface* s) {
    SDL_LockSurface(s);
    render::AlphaScan a = render::ScanAlpha(s->pixels, s->w, s->h, s->pitch, s->format->Amask);
    SDL_UnlockSurface(s);
    return a;
}

}  // namespace

void ArtJob::Run() {
    std::string path;
    if (!cacheDir.empty()) {
        path = render::CachePath(cacheDir, id, *svg, size);
        std::error_code ec;
        if (std::filesystem::exists(path, ec)) {
            SurfacePtr s(IMG_Load(path.c_str()));
            if (s && EntryFits(s->w, s->h, size)) surface = AsRgba(std::move(s));
            if (surface)
                fromCache = true;
            else
                note = "art cache entry " + path + " is damaged; making it again";
        }
    }
    if (!surface) {
        // Kept by each thread: art made in the middle of a play takes no new block for it.
        thread_local std::string fitted;
        render::FitSvg(*svg, size, fitted);
        RWPtr rw(SDL_RWFromConstMem(fitted.data(), int(fitted.size())));
        SurfacePtr s(rw ? IMG_LoadSizedSVG_RW(rw.get(), size.w, size.h) : nullptr);
        if (!s) {
            error = "cannot rasterise art \"" + id + "\": " + IMG_GetError();
            return;
        }
        surface = AsRgba(std::move(s));
        if (!surface) {
            error = "cannot rasterise art \"" + id + "\": " + SDL_GetError();
            return;
        }
        if (!path.empty() && keep) Keep(path);
    }
    alpha = ScanSurface(surface.get());
}

void ArtJob::KeepMade() {
    if (fromCache || !surface || cacheDir.empty()) return;
    Keep(render::CachePath(cacheDir, id, *svg, size));
}

void ArtJob::Keep(const std::string& path) {
    std::string failed =
        render::KeepEntry(cacheDir, id, path, [&](const std::string& tmp, std::string& why) {
            if (IMG_SavePNG(surface.get(), tmp.c_str()) == 0) return true;
            why = IMG_GetError();
            return false;
        });
    if (!failed.empty()) note = std::move(failed);
}

void ArtTask::Make() {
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

// ---- the worker ---------------------------------------------------------------

ArtWorker::~ArtWorker() {
    Start();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void ArtWorker::Make(std::shared_ptr<ArtTask> task) {
    Post([task = std::move(task)] { task->Make(); }, true);
}

void ArtWorker::DropMakes() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::erase_if(queue_, [](const Work& w) { return w.make; });
}

void ArtWorker::Keep(ArtJob job) {
    // std::function wants a copyable callable: the job travels in a shared_ptr.
    auto held = std::make_shared<ArtJob>(std::move(job));
    Post(
        [this, held] {
            held->KeepMade();
            held->surface.reset();
            if (!held->note.empty()) {
                std::lock_guard<std::mutex> lock(mutex_);
                notes_.push_back(std::move(held->note));
            }
        },
        false);
}

std::vector<std::string> ArtWorker::TakeNotes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(notes_, {});
}

void ArtWorker::Start() {
    std::lock_guard<std::mutex> lock(mutex_);
    started_ = true;
    if (!queue_.empty() && !thread_.joinable()) thread_ = std::thread([this] { Loop(); });
}

void ArtWorker::Finish() {
    Start();
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [&] { return queue_.empty() && !busy_; });
}

void ArtWorker::Post(std::function<void()> f, bool make) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back({std::move(f), make});
        if (started_ && !thread_.joinable()) thread_ = std::thread([this] { Loop(); });
    }
    wake_.notify_one();
}

// What is still queued when the thread is told to stop is done first: the
// cache keeps what was made, even in a run closed at once.
void ArtWorker::Loop() {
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

// ---- made while the window opens ------------------------------------------------

namespace {

// Art made while the window opens, for the first frame. A renderer takes
// what it wants at the size made; what it does not take goes after its first
// frame.
struct PrefetchStore {
    std::mutex mutex;
    std::vector<std::unique_ptr<ArtTask>> entries;
    std::vector<std::thread> threads;
    std::atomic<size_t> next{0};

    bool Take(ArtJob& j) {
        ArtTask* found = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (auto& e : entries)
                if (!e->claimed && e->job.id == j.id && e->job.size == j.size &&
                    e->job.svg == j.svg && e->job.cacheDir == j.cacheDir) {
                    e->claimed = true;
                    found = e.get();
                    break;
                }
        }
        if (!found) return false;
        found->Make();
        j.surface = std::move(found->job.surface);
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

bool TakePrefetched(ArtJob& job) {
    return Prefetch().Take(job);
}

void ReleasePrefetched() {
    Prefetch().Release();
}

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
    std::set<std::string> names;
    for (const auto& [id, _] : ids) names.insert(id);
    const std::map<std::string, render::Size> kept = render::KeptSizes(
        cacheDir, names, [](const std::string& id) { return engine::Sprites().ArtText(id); });
    {
        std::lock_guard<std::mutex> lock(store.mutex);
        for (const auto& [id, ppu] : ids) {
            const std::string_view* svg = engine::Sprites().ArtText(id);
            if (!svg) continue;
            auto p = std::make_unique<ArtTask>();
            p->job.id = id;
            p->job.svg = svg;
            auto k = kept.find(id);
            p->job.size = k != kept.end() ? k->second
                                          : render::ArtPixelSize(render::ArtWorldSize(id),
                                                                 std::round(ppu), 4096);
            p->job.cacheDir = cacheDir;
            // Kept once a renderer takes it: a wrong guess must not push out a used entry.
            p->job.keep = false;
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

}  // namespace sdl

#pragma once
// Making art into pictures with SDL_image: from the cache folder when it
// holds a sound entry, else from the SVG (and then kept there); on worker
// threads ahead of the first frame, beside it, or after it.
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sdl/sdl_handles.h"
#include "render/alpha_scan.h"
#include "render/geometry.h"

namespace sdl {

struct PrefetchItem {
    std::string sprite;
    float pixels = 0;  // its longer side as shown; 0: at the view's pixels per unit
};
// Starts making the art of these sprites for a view of `pixelsPerUnit` on
// worker threads, from `cacheDir` when it holds them, while the window and
// renderer are still being opened. A renderer takes those of the size it
// wants instead of making them again; the others are made as usual, and what
// its first frame did not take is let go.
void PrefetchArt(float pixelsPerUnit, const std::string& cacheDir,
                 const std::vector<PrefetchItem>& items);

// Whether a cache entry of `w` x `h` holds art made at `size`: the SVG
// loader may round a side up by a pixel to keep the aspect.
inline bool EntryFits(int w, int h, render::Size size) {
    return std::abs(w - size.w) <= 1 && std::abs(h - size.h) <= 1;
}

// One picture to make.
struct ArtJob {
    std::string id;
    const std::string_view* svg = nullptr;
    render::Size size;
    std::string cacheDir;
    SurfacePtr surface;  // RGBA32
    bool fromCache = false;
    render::AlphaScan alpha;
    bool keep = true;  // write what was rasterised to the cache folder
    bool prefetched = false;
    std::string error, note;

    void Run();
    // Keeps a picture made with keep off, once its texture is made.
    void KeepMade();

  private:
    void Keep(const std::string& path);
};

// One picture to make, once, by whichever thread gets to it first: a worker
// making it ahead, or a frame that cannot wait any longer.
struct ArtTask {
    ArtJob job;
    std::atomic<int> state{0};  // 0 waiting, 1 being made, 2 made
    bool claimed = false;       // prefetched: taken by a renderer
    std::mutex mutex;
    std::condition_variable made;

    bool Made() const { return state.load() == 2; }
    // Makes the picture on this thread unless another has started it; then
    // waits for that one.
    void Make();
};

// The prefetched picture for this job's id and size, made now if no thread
// got to it yet; false when none was asked for.
bool TakePrefetched(ArtJob& job);
// What the first frame did not take, nobody will.
void ReleasePrefetched();

// The work on art that need not hold up a frame: art under a cover, made
// before anyone sees it, and cache entries written after their texture is
// made. One thread, in order, so that the entries of one art are written in
// the order they were made, and the frame loop keeps the other cores.
class ArtWorker {
  public:
    ~ArtWorker();
    void Make(std::shared_ptr<ArtTask> task);
    // Pictures not yet begun are let go; entries to write stay queued.
    void DropMakes();
    // Writes the job's surface to the cache folder and frees it.
    void Keep(ArtJob job);
    // Lines to log on the caller's thread (the log is not the worker's).
    std::vector<std::string> TakeNotes();
    // Work is only queued until this is called: the first frame keeps the
    // cores to itself.
    void Start();
    void Finish();

  private:
    struct Work {
        std::function<void()> run;
        bool make = false;
    };
    void Post(std::function<void()> f, bool make);
    void Loop();

    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<Work> queue_;
    std::vector<std::string> notes_;
    std::thread thread_;
    bool busy_ = false, stop_ = false, started_ = false;
};

}  // namespace sdl

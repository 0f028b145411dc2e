#include "content/sound_supply.h"

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/log.h"

namespace content {
namespace {

// The effects first, then the menus' track, then the play's. Writing a tune
// down, and the room for its samples, is a step of its own.
struct SlicedWork {
    BankWork bank;
    std::unique_ptr<TrackWork> menu, game;

    bool Done() const { return game && game->Done(); }
    void Step() {
        if (!bank.Done())
            bank.Step();
        else if (!menu)
            menu = MakeTrack("MENU");
        else if (!menu->Done())
            menu->Step();
        else if (!game)
            game = MakeTrack("GAME");
        else
            game->Step();
    }
};

struct Supply {
    std::mutex mutex;  // held while synthesising
    std::atomic<Synthesis> how{Synthesis::AtOnce};
    std::atomic<bool> ready{false};
    std::thread worker;
    const SoundBank* bank = nullptr;
    engine::AudioClip menu, game;
    // Sliced: what is left to do, and how it went.
    std::unique_ptr<SlicedWork> work;
    long steps = 0, calls = 0;
    double longestStepSeconds = 0;

    // With the lock held.
    void Make() {
        if (ready.load()) return;
        if (work) {
            // What slicing left is finished here, not begun again.
            while (!work->Done()) work->Step();
            Keep();
            return;
        }
        bank = &Sounds();
        menu = MusicTrack("MENU");
        game = MusicTrack("GAME");
        ready.store(true);
    }
    void Keep() {
        bank = &ShareSounds(std::move(work->bank.bank));
        menu = ShareTrack("MENU", work->menu->Clip());
        game = ShareTrack("GAME", work->game->Clip());
        work.reset();
        ready.store(true);
    }
    ~Supply() {
        // A game closed within its first second still lets the worker finish.
        if (worker.joinable()) worker.join();
    }
};

Supply& TheSupply() {
    static Supply s;
    return s;
}

}  // namespace

void SetSynthesis(Synthesis how) {
    Supply& s = TheSupply();
    s.how.store(how);
    if (how == Synthesis::Background && !s.ready.load() && !s.worker.joinable())
        s.worker = std::thread([&s] {
            std::lock_guard<std::mutex> lock(s.mutex);
            s.Make();
        });
}

void RestartSynthesis() {
    Supply& s = TheSupply();
    if (s.worker.joinable()) s.worker.join();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.how.store(Synthesis::AtOnce);
    s.ready.store(false);
    s.bank = nullptr;
    s.menu = s.game = nullptr;
    s.work.reset();
    s.steps = s.calls = 0;
    s.longestStepSeconds = 0;
}

Synthesis CurrentSynthesis() {
    return TheSupply().how.load();
}

bool SoundsReady() {
    Supply& s = TheSupply();
    if (s.ready.load()) return true;
    if (s.how.load() == Synthesis::AtOnce) {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.Make();
        return true;
    }
    return false;
}

const SoundBank& ReadySounds() {
    static const SoundBank none;
    return SoundsReady() ? *TheSupply().bank : none;
}

engine::AudioClip ReadyTrack(const std::string& key) {
    if (!SoundsReady()) return nullptr;
    // Any letter case, as the music player matches keys.
    std::string k;
    for (char c : key) k += char(std::toupper(static_cast<unsigned char>(c)));
    if (k == "MENU") return TheSupply().menu;
    if (k == "GAME") return TheSupply().game;
    return nullptr;
}

bool WaitForSounds() {
    Supply& s = TheSupply();
    if (s.ready.load()) return true;
    if (s.how.load() == Synthesis::Off) return false;
    std::lock_guard<std::mutex> lock(s.mutex);  // waits for the worker, if there is one
    s.Make();
    return true;
}

bool StepSynthesis(double budgetSeconds) {
    using Clock = std::chrono::steady_clock;
    Supply& s = TheSupply();
    if (s.ready.load()) return true;
    if (s.how.load() != Synthesis::Sliced) return false;
    // A worker started before still has the lock: it finishes the work.
    std::unique_lock<std::mutex> lock(s.mutex, std::try_to_lock);
    if (!lock.owns_lock() || s.ready.load()) return s.ready.load();
    const Clock::time_point start = Clock::now();
    if (!s.work) s.work = std::make_unique<SlicedWork>();
    ++s.calls;
    Clock::time_point before = start;
    while (!s.work->Done()) {
        s.work->Step();
        ++s.steps;
        const Clock::time_point after = Clock::now();
        s.longestStepSeconds =
            std::max(s.longestStepSeconds, std::chrono::duration<double>(after - before).count());
        before = after;
        if (std::chrono::duration<double>(after - start).count() >= budgetSeconds) break;
    }
    if (!s.work->Done()) return false;
    s.Keep();
    char line[160];
    std::snprintf(line, sizeof line,
                  "sounds made in %ld steps over %ld frames, the longest step %.1f ms", s.steps,
                  s.calls, s.longestStepSeconds * 1000);
    engine::Log::Debug(line);
    return true;
}

long SynthesisSteps() {
    return TheSupply().steps;
}

void SoundsArrival::Update() {
    if (!SoundsReady()) return;
    setEnabled(false);
    auto f = std::move(apply);
    apply = nullptr;
    if (f) f(true);
}

void WhenSoundsReady(engine::Object* owner, std::function<void(bool late)> apply) {
    if (SoundsReady()) {
        apply(false);
        return;
    }
    owner->AddComponent<SoundsArrival>()->apply = std::move(apply);
}

}  // namespace content

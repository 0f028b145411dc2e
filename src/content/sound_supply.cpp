#include "content/sound_supply.h"

#include <atomic>
#include <cctype>
#include <mutex>
#include <thread>

namespace content {
namespace {

struct Supply {
    std::mutex mutex;  // held while synthesising: the music shares a note cache
    std::atomic<Synthesis> how{Synthesis::AtOnce};
    std::atomic<bool> ready{false};
    std::thread worker;
    const SoundBank* bank = nullptr;
    engine::AudioClip menu, game;

    void Make() {
        std::lock_guard<std::mutex> lock(mutex);
        if (ready.load()) return;
        bank = &Sounds();
        menu = MusicTrack("MENU");
        game = MusicTrack("GAME");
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
        s.worker = std::thread([&s] { s.Make(); });
}

Synthesis CurrentSynthesis() {
    return TheSupply().how.load();
}

bool SoundsReady() {
    Supply& s = TheSupply();
    if (s.ready.load()) return true;
    if (s.how.load() == Synthesis::AtOnce) {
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
    s.Make();  // waits for the worker's lock, or makes them here
    return true;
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

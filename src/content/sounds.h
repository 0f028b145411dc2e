#pragma once
// The game's sounds and music, synthesised by the project's own code.
#include <memory>
#include <optional>
#include <string>

#include "content/synth.h"
#include "engine/audio.h"

namespace content {

struct SoundBank {
    engine::AudioClip shot;
    engine::AudioClip bird0, bird1, bird2;
    engine::AudioClip dogBark;
    engine::AudioClip dogLaughter;
    engine::AudioClip dogPain;
    engine::AudioClip gunReload;
    engine::AudioClip menuClick;
    engine::AudioClip menuClickLock;
    engine::AudioClip lock;     // the game scene's lock sound
    engine::AudioClip curtain;  // the scene curtain's swoosh
};

// Synthesised on first use, then shared.
const SoundBank& Sounds();
// The same sounds and tracks made afresh, nothing cached or shared: pure and
// deterministic, so they may run on any thread and give the same samples.
SoundBank SynthesiseSounds();
engine::AudioClip SynthesiseMusic(const std::string& key);
// A looping music track by key: "MENU" or "GAME"; null for another key.
// Synthesised on first use, then shared.
engine::AudioClip MusicTrack(const std::string& key);

// Sounds made elsewhere become the shared ones, unless there are shared ones
// already: those are returned either way, so everything plays the same copy.
const SoundBank& ShareSounds(SoundBank made);
engine::AudioClip ShareTrack(const std::string& key, engine::AudioClip made);

// Synthesis cut into short steps, run in order on one thread: one effect, one
// note of a tune, one slice of a finished tune's levelling. All the synthesis
// above is these steps run to the end; spread over frames instead, they make
// the very same samples.
class SoundWork {
  public:
    virtual ~SoundWork() = default;
    virtual bool Done() const = 0;
    virtual void Step() = 0;  // the next step; nothing once done
    void Finish() {
        while (!Done()) Step();
    }
};

// Every effect.
class BankWork final : public SoundWork {
  public:
    bool Done() const override;
    void Step() override;
    SoundBank bank;  // complete once done

  private:
    size_t next_ = 0;
    synth::Signal made_;  // the effect being levelled
    std::optional<synth::SlicedFinish> finish_;
};

class TrackWork : public SoundWork {
  public:
    virtual engine::AudioClip Clip() const = 0;  // null until done
};
// The work of a music track by key; null for another key.
std::unique_ptr<TrackWork> MakeTrack(const std::string& key);

// An effect by its clip name ("shot", "bird0", ...) or a music track by key; null for another name.
engine::AudioClip ClipByName(const std::string& name);

}  // namespace content

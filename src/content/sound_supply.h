#pragma once
// Where and when the game's sounds are synthesised. A windowed game with a
// sound device makes them on a worker thread while its first scene runs; a
// page in a browser, which has no thread to spare, makes them a few
// milliseconds of each frame; a headless run, or one whose device did not
// open, makes none; tests, by default, make them at once on first use, as
// they need them. Every way runs the same steps and makes the same samples.
#include <functional>
#include <string>

#include "content/sounds.h"
#include "engine/engine.h"

namespace content {

enum class Synthesis {
    AtOnce,      // on the first request, on the calling thread
    Background,  // on a worker thread, started by SetSynthesis
    Sliced,      // on the calling thread, by StepSynthesis a frame at a time
    Off,         // never: the game runs silent
};

// Chooses how the sounds are made; Background starts the worker at once.
void SetSynthesis(Synthesis how);
Synthesis CurrentSynthesis();

// True once the effects and both music tracks exist (never while Off).
// Never waits on the worker.
bool SoundsReady();
// The sounds once ready; before, an empty bank and null tracks.
const SoundBank& ReadySounds();
engine::AudioClip ReadyTrack(const std::string& key);
// Waits for the worker (or makes the sounds, or what is left of them, now
// when AtOnce or Sliced); false while Off.
bool WaitForSounds();

// While Sliced, the frame's share of the synthesis: steps run until the budget
// is spent (at least one, so that any budget gets there); a step is short, so
// the budget is overrun by a little at most. Nothing in the other modes.
// True once the sounds are ready.
bool StepSynthesis(double budgetSeconds);
// Steps StepSynthesis has run so far.
long SynthesisSteps();
// Back to nothing made and AtOnce, as a process starts: a test of how the
// sounds are made then needs no process of its own. The samples already made
// stay shared, so each way still gives the same ones.
void RestartSynthesis();

// Hands the sounds to a scene: `apply` runs now when they are ready, else on
// the first frame after they are (with late set), as long as `owner` lives.
class SoundsArrival : public engine::Behaviour<SoundsArrival> {
  public:
    std::function<void(bool late)> apply;
    void Update() override;
};
void WhenSoundsReady(engine::Object* owner, std::function<void(bool late)> apply);

}  // namespace content

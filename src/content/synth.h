#pragma once
// A small synthesiser for the game's sounds and music: oscillators, noise,
// envelopes, filters and mixing on float signals in -1..1.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "content/loudness.h"
#include "engine/audio.h"

namespace synth {

using Signal = std::vector<float>;

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 2 * kPi;

int Samples(float seconds, int rate);
inline float TimeOf(int sample, int rate) {
    return static_cast<float>(sample) / rate;
}
float MidiToHz(float midi);
// "C4", "F#5", "Bb3" to a MIDI number; -1 for anything else.
int NoteNumber(const std::string& name);

// Deterministic, so that every run synthesises the very same sounds.
class Rng {
  public:
    explicit Rng(uint32_t seed) : state_(seed ? seed : 0x9e3779b9u) {}
    float Uniform();  // -1..1
    float Unit() { return 0.5f * (Uniform() + 1.f); }

  private:
    uint32_t state_;
};

// Sine of a phase given in cycles, by table: the music calls it millions of times.
float Sin(double cycles);

// A phase accumulator whose frequency may change every sample; the band-limited
// waveforms keep bright tones free of aliasing whistles.
class Osc {
  public:
    explicit Osc(int rate, double phase = 0) : rate_(rate), phase_(phase) {}
    float Sine(float hz);
    float Triangle(float hz);
    float Saw(float hz);
    float Pulse(float hz, float duty);

  private:
    double Advance(float hz);
    int rate_;
    double phase_;
    double step_ = 0;
};

// Envelopes of a time t in seconds.
float Decay(float t, float tau);
float AttackDecay(float t, float attack, float tau);
// Attack, decay to a sustain level, and a release that starts at noteLength.
float Adsr(float t, float attack, float decay, float sustain, float release, float noteLength);

class OnePole {
  public:
    OnePole() = default;
    static OnePole Lowpass(float hz, int rate);
    float Low(float x) { return z_ += a_ * (x - z_); }
    float High(float x) { return x - Low(x); }
    void SetCutoff(float hz, int rate);

  private:
    float a_ = 1, z_ = 0;
};

// Biquad sections after the well-known audio-EQ cookbook formulas.
class Biquad {
  public:
    static Biquad Lowpass(float hz, float q, int rate);
    static Biquad Highpass(float hz, float q, int rate);
    static Biquad Bandpass(float hz, float q, int rate);  // unity gain at the centre
    void SetBandpass(float hz, float q, int rate);
    float Process(float x);

  private:
    enum class Kind { Lowpass, Highpass, Bandpass };
    void Design(Kind kind, float hz, float q, int rate);
    float b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
    float x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// Adds src into dst from offset on, dropping what falls past the end.
void MixInto(Signal& dst, const Signal& src, int offset, float gain = 1.f);
// Adds src into dst from offset on, wrapping past the end to the start: the
// tails of a loop's last notes ring on into its first bars, so the loop is seamless.
void MixWrapped(Signal& dst, const Signal& src, int offset, float gain = 1.f);
void FadeEdges(Signal& s, int fadeIn, int fadeOut);
void RemoveDc(Signal& s);  // subtracts the mean: keeps a loop a loop
void Normalise(Signal& s, float peak);
// Scales s to a loudness in LUFS: of its loudest 400 ms, or with integrated
// true, of the whole; then lower still if its true peak (between the samples
// too) would pass peakDb.
void ScaleTo(Signal& s, int rate, float lufs, bool integrated, float peakDb);
// Fades the last seconds out to nothing: a note or syllable that ends there
// stops without a tick.
void FadeOut(Signal& s, float seconds, int rate);
engine::AudioClip ToClip(const std::string& name, int rate, const Signal& s);

// How SlicedFinish levels a signal: ScaleTo's arguments, and whether
// RemoveDc comes first.
struct Levelling {
    float lufs;
    bool integrated;
    float peakDb;
    bool removeDc;
};

// RemoveDc (if asked), ScaleTo and ToClip one after the other, a slice of
// samples at a time: each Step is one slice of one of the passes over the
// signal, so that the work can be spread out. The clip is the one the calls
// in a row make, sample for sample.
class SlicedFinish {
  public:
    static constexpr size_t kSlice = 16384;

    SlicedFinish(std::string name, int rate, Levelling levelling);
    bool Done() const { return pass_ == Pass::Done; }
    // The next slice of s, which is changed in place: the same signal every
    // call, from the first to the last. Nothing once done.
    void Step(Signal& s);
    // The finished clip; null until done.
    engine::AudioClip clip() const { return Done() ? clip_ : nullptr; }

  private:
    // Sum and Centre are RemoveDc's; the loudness is measured in Centre
    // when it runs, else in Measure.
    enum class Pass { Sum, Centre, Measure, Peak, Scale, Done };
    void NextPass(const Signal& s);
    void Measured(const Signal& s);

    std::string name_;
    int rate_;
    Levelling levelling_;
    Pass pass_;
    size_t at_ = 0;  // where the pass has got to
    double sum_ = 0;
    float mean_ = 0, loudness_ = 0, peak_ = 0, gain_ = 1;
    loudness::IntegratedMeter meter_;
    std::shared_ptr<engine::AudioClipData> clip_;
};

}  // namespace synth

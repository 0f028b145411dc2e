#pragma once
// Loudness as a listener hears it: the K-weighting filter, momentary (400 ms),
// short-term (3 s) and gated integrated loudness in LUFS, and plain peak and
// RMS levels in dBFS. Pure functions of their input, callable from any thread.
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "engine/audio.h"

namespace loudness {

// What a level reads when there is nothing to measure.
constexpr float kSilence = -120.f;

// The clip's samples as floats in -1..1.
std::vector<float> ToFloat(const engine::AudioClipData& clip);

// dB of a linear amplitude; kSilence for none.
float AmplitudeDb(float amplitude);
float PeakDb(std::span<const float> s);
// The peak of the waveform the samples stand for, found between them too by
// 4x oversampling: what a resampler or a converter meets, and what clips
// there though no sample reaches full scale. dBTP; silence outside the signal.
float TruePeakDb(std::span<const float> s);
// The same peak, as an amplitude, over part of s: its samples from..to and
// the waveform from each of them to the next, the one before `from` counted
// in (from -1 the way in before the first sample too); the rest of s is only
// looked at. The largest of the parts of -1..size() is TruePeakDb's peak, to
// the bit, so a long signal can be measured a slice at a time.
float TruePeakAmplitude(std::span<const float> s, long from, long to);
float RmsDb(std::span<const float> s);
// The RMS level of the band from low to high Hz.
float BandDb(std::span<const float> s, int rate, float low, float high);

// The K-weighted signal: a high shelf for the head's effect and a high-pass
// for the ear's indifference to the lowest bass, designed for any sample rate.
std::vector<float> KWeight(std::span<const float> s, int rate);

// Loudness of every window of windowSeconds, one every hopSeconds; a signal
// shorter than one window is measured as one window padded with silence.
std::vector<float> Windowed(std::span<const float> s, int rate, float windowSeconds,
                            float hopSeconds);

// The loudest 400 ms: how loud a short effect sounds.
float MomentaryMax(std::span<const float> s, int rate);
// Short-term loudness: 3 s windows, one a second.
std::vector<float> ShortTerm(std::span<const float> s, int rate);
// The whole signal's loudness, silent stretches and quiet gaps gated out.
float Integrated(std::span<const float> s, int rate);

// Integrated's figure for a signal handed over in consecutive slices, to the
// bit: a long signal can be measured a slice at a time.
class IntegratedMeter {
  public:
    // samples: how long the signal will be, if known, to reserve room for it.
    explicit IntegratedMeter(int rate, size_t samples = 0);
    ~IntegratedMeter();
    IntegratedMeter(IntegratedMeter&&) noexcept;
    IntegratedMeter& operator=(IntegratedMeter&&) noexcept;

    void Add(std::span<const float> slice);
    float Loudness() const;  // of everything added so far

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace loudness

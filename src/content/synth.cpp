/*
 * Makes and shapes buffers of float samples, then turns them into 16-bit clips at a chosen
 * loudness. Oscillators and noise supply raw samples one at a time, envelopes and filters shape
 * them, and the mixing functions add finished signals into longer ones. Oscillators, noise and
 * filters carry state between calls, so samples must be asked for in order and independent voices
 * need their own objects. SlicedFinish spreads the last stage over many calls on one signal:
 * centring if asked for, measuring, finding the peak, then scaling into the clip.
 */
#include "content/synth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "content/loudness.h"

namespace synth {

int Samples(float seconds, int rate) {
    return std::max(0, static_cast<int>(std::lround(seconds * rate)));
}

float MidiToHz(float midi) {
    return 440.f * std::pow(2.f, (midi - 69.f) / 12.f);
}

// "A4" gives (4 + 1) * 12 + 9 = 69, the number MidiToHz maps to 440 Hz. An accidental may cross
// the octave: "Cb4" is 59. Anything but a capital letter, an optional accidental and one digit
// gives -1.
int NoteNumber(const std::string& name) {
    static constexpr int kSemitone[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    if (name.size() < 2 || name[0] < 'A' || name[0] > 'G') return -1;
    int n = kSemitone[name[0] - 'A'];
    size_t i = 1;
    if (name[i] == '#')
        n += 1, ++i;
    else if (name[i] == 'b')
        n -= 1, ++i;
    if (i + 1 != name.size() || name[i] < '0' || name[i] > '9') return -1;
    return (name[i] - '0' + 1) * 12 + n;
}

// A xorshift generator: the same seed repeats the same noise, and a zero state would stay zero.
// The top 24 bits fit a float exactly, giving values from -1 up to but not including 1.
float Rng::Uniform() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<float>(state_ >> 8) * (2.f / 16777216.f) - 1.f;
}

namespace {
constexpr int kTableSize = 4096;

// The extra entry repeats the start of the cycle, so Sin can read t[i + 1] in the last interval.
// The static is initialised once even if threads race to it.
const std::array<float, kTableSize + 1>& SineTable() {
    static const auto table = [] {
        std::array<float, kTableSize + 1> t{};
        for (int i = 0; i <= kTableSize; ++i)
            t[i] = static_cast<float>(std::sin(2.0 * std::numbers::pi * i / kTableSize));
        return t;
    }();
    return table;
}

// The correction that rounds off a step discontinuity over one sample.
float PolyBlep(double t, double dt) {
    // Just after the wrap the correction runs from -1 at t = 0 to 0 at t = dt; just before it,
    // from 0 up to 1. Subtracted from a saw, it brings both sides of the jump to 0. With dt = 0
    // neither branch divides.
    if (t < dt) {
        t /= dt;
        return static_cast<float>(t + t - t * t - 1.0);
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return static_cast<float>(t * t + t + t + 1.0);
    }
    return 0.f;
}
}  // namespace

float Sin(double cycles) {
    const auto& t = SineTable();
    double f = cycles - std::floor(cycles);
    double x = f * kTableSize;
    int i = static_cast<int>(x);
    float frac = static_cast<float>(x - i);
    return t[i] + (t[i + 1] - t[i]) * frac;
}

// Returns the phase before moving it, so a new cycle's first sample is not skipped. Saw and Pulse
// must call this before they read step_, which is this sample's width for PolyBlep. The clamp
// holds the pitch between 0 and half the sample rate.
double Osc::Advance(float hz) {
    double p = phase_;
    step_ = std::clamp(static_cast<double>(hz) / rate_, 0.0, 0.5);
    phase_ += step_;
    if (phase_ >= 1.0) phase_ -= std::floor(phase_);
    return p;
}

float Osc::Sine(float hz) {
    return Sin(Advance(hz));
}

float Osc::Triangle(float hz) {
    double p = Advance(hz);
    return static_cast<float>(p < 0.5 ? 4 * p - 1 : 3 - 4 * p);
}

float Osc::Saw(float hz) {
    double p = Advance(hz);
    return static_cast<float>(2 * p - 1) - PolyBlep(p, step_);
}

float Osc::Pulse(float hz, float duty) {
    double p = Advance(hz);
    float v = p < duty ? 1.f : -1.f;
    v += PolyBlep(p, step_);
    // q is the phase since the falling edge: with duty 0.25, p = 0.1 gives -0.15, wrapped to 0.85.
    // The rising edge at 0 adds its correction, the falling one subtracts it.
    double q = p - duty;
    if (q < 0) q += 1;
    v -= PolyBlep(q, step_);
    return v;
}

float Decay(float t, float tau) {
    return t < 0 ? 0.f : std::exp(-t / tau);
}

float AttackDecay(float t, float attack, float tau) {
    if (t < 0) return 0.f;
    if (t < attack) return t / attack;
    return std::exp(-(t - attack) / tau);
}

float Adsr(float t, float attack, float decay, float sustain, float release, float noteLength) {
    auto held = [&](float u) {
        if (u < attack) return u / attack;
        u -= attack;
        if (u < decay) return 1.f - (1.f - sustain) * (u / decay);
        return sustain;
    };
    if (t < 0) return 0.f;
    if (t < noteLength) return held(t);
    float r = t - noteLength;
    if (r >= release) return 0.f;
    // The release starts from the level reached at note end, so a short note does not jump: with a
    // 0.1 s attack, a 0.05 s note releases from 0.5.
    return held(noteLength) * (1.f - r / release);
}

OnePole OnePole::Lowpass(float hz, int rate) {
    OnePole f;
    f.SetCutoff(hz, rate);
    return f;
}

void OnePole::SetCutoff(float hz, int rate) {
    a_ = 1.f - std::exp(-kTwoPi * hz / rate);
}

// Changes the coefficients but not the filter's history, so SetBandpass can sweep a running filter
// without restarting it. The frequency is capped at 0.45 of the rate, 19845 Hz at 44100, to stay
// below Nyquist.
void Biquad::Design(Kind kind, float hz, float q, int rate) {
    const float w = kTwoPi * std::min(hz, 0.45f * rate) / rate;
    const float cw = std::cos(w), alpha = std::sin(w) / (2 * q);
    const float a0 = 1 + alpha;
    switch (kind) {
        case Kind::Lowpass:
            b0_ = (1 - cw) / 2, b1_ = 1 - cw, b2_ = (1 - cw) / 2;
            break;
        case Kind::Highpass:
            b0_ = (1 + cw) / 2, b1_ = -(1 + cw), b2_ = (1 + cw) / 2;
            break;
        case Kind::Bandpass:
            b0_ = alpha, b1_ = 0, b2_ = -alpha;
            break;
    }
    b0_ /= a0, b1_ /= a0, b2_ /= a0;
    a1_ = -2 * cw / a0;
    a2_ = (1 - alpha) / a0;
}

Biquad Biquad::Lowpass(float hz, float q, int rate) {
    Biquad f;
    f.Design(Kind::Lowpass, hz, q, rate);
    return f;
}

Biquad Biquad::Highpass(float hz, float q, int rate) {
    Biquad f;
    f.Design(Kind::Highpass, hz, q, rate);
    return f;
}

Biquad Biquad::Bandpass(float hz, float q, int rate) {
    Biquad f;
    f.Design(Kind::Bandpass, hz, q, rate);
    return f;
}

void Biquad::SetBandpass(float hz, float q, int rate) {
    Design(Kind::Bandpass, hz, q, rate);
}

float Biquad::Process(float x) {
    float y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
    // The older values must be moved first, or x2_ and y2_ would receive the new sample.
    x2_ = x1_, x1_ = x, y2_ = y1_, y1_ = y;
    return y;
}

void MixInto(Signal& dst, const Signal& src, int offset, float gain) {
    for (size_t i = 0; i < src.size(); ++i) {
        long j = offset + static_cast<long>(i);
        if (j < 0) continue;
        if (j >= static_cast<long>(dst.size())) break;
        dst[j] += gain * src[i];
    }
}

void MixWrapped(Signal& dst, const Signal& src, int offset, float gain) {
    if (dst.empty()) return;
    const long n = static_cast<long>(dst.size());
    // The second modulo brings a negative offset into range: -1 in a buffer of 10 becomes 9. Tails
    // that pass the end continue at the start, as a loop needs.
    long j = ((offset % n) + n) % n;
    for (float v : src) {
        dst[j] += gain * v;
        if (++j == n) j = 0;
    }
}

void FadeEdges(Signal& s, int fadeIn, int fadeOut) {
    const int n = static_cast<int>(s.size());
    for (int i = 0; i < fadeIn && i < n; ++i) s[i] *= static_cast<float>(i) / fadeIn;
    for (int i = 0; i < fadeOut && i < n; ++i) s[n - 1 - i] *= static_cast<float>(i) / fadeOut;
}

void RemoveDc(Signal& s) {
    if (s.empty()) return;
    double sum = 0;
    for (float v : s) sum += v;
    // The sum is kept in double so that a long signal does not lose its small samples to rounding.
    const float mean = static_cast<float>(sum / s.size());
    for (float& v : s) v -= mean;
}

void Normalise(Signal& s, float peak) {
    float m = 0;
    for (float v : s) m = std::max(m, std::abs(v));
    if (m <= 0) return;
    const float g = peak / m;
    for (float& v : s) v *= g;
}

void ScaleTo(Signal& s, int rate, float lufs, bool integrated, float peakDb) {
    const float now = integrated ? loudness::Integrated(s, rate) : loudness::MomentaryMax(s, rate);
    if (now <= loudness::kSilence) return;
    // The peak between the samples counts: the device's resampler meets it.
    const float peak = loudness::TruePeakDb(s);
    // The smaller gain wins: raising -20 to -14 asks for 6 dB, but a peak at -3 under a ceiling of
    // -1 allows only 2.
    const float gainDb = std::min(lufs - now, peakDb - peak);
    const float g = std::pow(10.f, gainDb / 20.f);
    for (float& v : s) v *= g;
}

void FadeOut(Signal& s, float seconds, int rate) {
    const int n = static_cast<int>(s.size()), fade = std::min(n, Samples(seconds, rate));
    // A raised-cosine slope: no corner where the fade begins either.
    for (int i = 0; i < fade; ++i) s[n - 1 - i] *= 0.5f - 0.5f * std::cos(kPi * i / fade);
}

namespace {

int16_t ToSample(float v) {
    return static_cast<int16_t>(std::lround(std::clamp(v, -1.f, 1.f) * 32767.f));
}

std::shared_ptr<engine::AudioClipData> EmptyClip(const std::string& name, int rate, size_t n) {
    auto clip = std::make_shared<engine::AudioClipData>();
    clip->name = name;
    clip->sampleRate = rate;
    clip->samples.resize(n);
    return clip;
}

}  // namespace

engine::AudioClip ToClip(const std::string& name, int rate, const Signal& s) {
    auto clip = EmptyClip(name, rate, s.size());
    for (size_t i = 0; i < s.size(); ++i) clip->samples[i] = ToSample(s[i]);
    return clip;
}

SlicedFinish::SlicedFinish(std::string name, int rate, Levelling levelling)
    : name_(std::move(name)),
      rate_(rate),
      levelling_(levelling),
      pass_(levelling.removeDc ? Pass::Sum : Pass::Measure),
      meter_(rate) {}

// Handles one slice of the current pass. Every call must get the same signal at the same length,
// since at_ and the running totals refer to it. An empty signal still ends a pass on each call.
void SlicedFinish::Step(Signal& s) {
    const size_t from = std::min(at_, s.size()), to = std::min(s.size(), at_ + kSlice);
    const std::span<const float> slice(s.data() + from, to - from);
    switch (pass_) {
        case Pass::Sum:
            for (size_t i = from; i < to; ++i) sum_ += s[i];
            break;
        case Pass::Centre:
            // Centring comes before metering: slice views these same samples, so the meter hears
            // them without their offset.
            for (size_t i = from; i < to; ++i) s[i] -= mean_;
            if (levelling_.integrated) meter_.Add(slice);
            break;
        case Pass::Measure:
            if (levelling_.integrated) {
                meter_.Add(slice);
                break;
            }
            // The loudest 400 ms of a short sound, in one go.
            loudness_ = loudness::MomentaryMax(s, rate_);
            at_ = s.size();
            NextPass(s);
            return;
        case Pass::Peak:
            // The first slice takes the way in before the first sample too.
            peak_ = std::max(peak_, loudness::TruePeakAmplitude(s, from == 0 ? -1 : long(from),
                                                                static_cast<long>(to)));
            break;
        case Pass::Scale:
            for (size_t i = from; i < to; ++i) {
                // The caller's signal is scaled in place along with the clip, whose storage was
                // allocated before this pass began.
                s[i] *= gain_;
                clip_->samples[i] = ToSample(s[i]);
            }
            break;
        case Pass::Done:
            return;
    }
    at_ = to;
    if (at_ >= s.size()) NextPass(s);
}

void SlicedFinish::NextPass(const Signal& s) {
    at_ = 0;
    switch (pass_) {
        case Pass::Sum:
            mean_ = s.empty() ? 0.f : static_cast<float>(sum_ / s.size());
            if (levelling_.integrated) meter_ = loudness::IntegratedMeter(rate_, s.size());
            pass_ = Pass::Centre;
            break;
        case Pass::Centre:
            // An integrated measurement was already taken while centring, so a separate Measure
            // pass would count every sample twice.
            if (levelling_.integrated)
                Measured(s);
            else
                pass_ = Pass::Measure;
            break;
        case Pass::Measure:
            Measured(s);
            break;
        case Pass::Peak:
            // The same choice of gain as in ScaleTo, from values gathered over the earlier passes.
            gain_ = std::pow(10.f, std::min(levelling_.lufs - loudness_,
                                            levelling_.peakDb - loudness::AmplitudeDb(peak_)) /
                                       20.f);
            clip_ = EmptyClip(name_, rate_, s.size());
            pass_ = Pass::Scale;
            break;
        case Pass::Scale:
        case Pass::Done:
            pass_ = Pass::Done;
            break;
    }
}

void SlicedFinish::Measured(const Signal& s) {
    if (levelling_.integrated) {
        // The loudness must be read before the meter is replaced.
        loudness_ = meter_.Loudness();
        meter_ = loudness::IntegratedMeter(rate_);  // its sums are no longer needed
    }
    // A silent signal is left as it is, as ScaleTo leaves it.
    if (loudness_ <= loudness::kSilence) {
        // Silence skips the Peak pass, where the clip is otherwise allocated on leaving, so it is
        // allocated here for Scale to fill.
        clip_ = EmptyClip(name_, rate_, s.size());
        pass_ = Pass::Scale;
    } else {
        pass_ = Pass::Peak;
    }
}

}  // namespace synth

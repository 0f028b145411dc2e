#include "content/sounds.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "content/sound_levels.h"
#include "content/synth.h"

namespace content {
namespace {

using synth::Biquad;
using synth::OnePole;
using synth::Osc;
using synth::Rng;
using synth::Signal;
using synth::TimeOf;

// Effects keep their crisp top end.
constexpr int kFxRate = 44100;
// Where the noisiest effects are rounded off: sharpness enough, and room
// below the Nyquist frequency for their peaks to fall on the samples.
constexpr float kRoundingHz = 12000;

// Shared finish of every effect: no click at either end, centred, and as loud
// as the mix wants it (its peak kept under the ceiling all the same). The
// edges and the centring first, in one go; the levelling after, a slice at a
// time.
void Trim(Signal& s) {
    synth::FadeEdges(s, synth::Samples(0.001f, kFxRate), synth::Samples(0.01f, kFxRate));
    synth::RemoveDc(s);
    synth::FadeEdges(s, synth::Samples(0.001f, kFxRate), synth::Samples(0.003f, kFxRate));
}
synth::Levelling LevellingOf(const char* name) {
    return {LoudnessOf(name), false, kClipPeakDb, false};
}

// ---- Building blocks ------------------------------------------------------

// Every syllable, chirp and strike dies away over its last few milliseconds,
// however its envelope ends: a sound cut short is heard as a tick.
constexpr float kSyllableFade = 0.006f;

// A whistled tone; freq and amp take the normalised time u (0..1) and seconds t.
template <class Freq, class Amp>
Signal Whistle(float seconds, Freq freq, Amp amp, float secondHarmonic) {
    Signal s(synth::Samples(seconds, kFxRate));
    Osc o(kFxRate), o2(kFxRate);
    const float last = std::max<size_t>(s.size(), 2) - 1.f;
    for (size_t i = 0; i < s.size(); ++i) {
        float u = i / last, t = TimeOf(static_cast<int>(i), kFxRate);
        float f = freq(u, t);
        s[i] = amp(u, t) * (o.Sine(f) + secondHarmonic * o2.Sine(2 * f));
    }
    synth::FadeOut(s, kSyllableFade, kFxRate);
    return s;
}

struct Formant {
    float hz, q, gain;
};

// A voiced sound: a buzzing source through three formant filters, mixed with
// breath noise through the same filters so that it sounds like a throat.
template <class Pitch, class Amp>
Signal Voiced(float seconds, Pitch pitch, Amp amp, const Formant (&formants)[3], float breath,
              uint32_t seed) {
    Signal s(synth::Samples(seconds, kFxRate));
    Osc o(kFxRate);
    Rng rng(seed);
    Biquad f[3];
    for (int k = 0; k < 3; ++k) f[k] = Biquad::Bandpass(formants[k].hz, formants[k].q, kFxRate);
    // A throat has no fizz above a few kilohertz.
    Biquad mellow = Biquad::Lowpass(3800, 0.7f, kFxRate);
    const float last = std::max<size_t>(s.size(), 2) - 1.f;
    for (size_t i = 0; i < s.size(); ++i) {
        float u = i / last, t = TimeOf(static_cast<int>(i), kFxRate);
        float jitter = 1.f + 0.01f * rng.Uniform();
        float src = (1 - breath) * o.Saw(pitch(u, t) * jitter) + breath * rng.Uniform();
        float v = 0;
        for (int k = 0; k < 3; ++k) v += formants[k].gain * f[k].Process(src);
        s[i] = amp(u, t) * mellow.Process(v);
    }
    synth::FadeOut(s, kSyllableFade, kFxRate);
    return s;
}

struct Mode {
    float hz, amp, tau;
};

// A struck piece of metal: a tick of noise exciting a few inharmonic modes.
Signal Strike(float seconds, const std::vector<Mode>& modes, float tickTau, uint32_t seed) {
    Signal s(synth::Samples(seconds, kFxRate));
    Rng rng(seed);
    Biquad hp = Biquad::Highpass(2500, 0.7f, kFxRate);
    // White noise up to the Nyquist frequency would peak well between the
    // samples; the tick needs nothing above the top of hearing's sharpness.
    Biquad lp = Biquad::Lowpass(kRoundingHz, 0.6f, kFxRate);
    std::vector<Osc> osc(modes.size(), Osc(kFxRate));
    for (size_t i = 0; i < s.size(); ++i) {
        float t = TimeOf(static_cast<int>(i), kFxRate);
        float v = lp.Process(hp.Process(rng.Uniform())) * synth::AttackDecay(t, 0.0003f, tickTau);
        for (size_t m = 0; m < modes.size(); ++m)
            v += modes[m].amp * synth::AttackDecay(t, 0.0005f, modes[m].tau) *
                 osc[m].Sine(modes[m].hz);
        s[i] = v;
    }
    synth::FadeOut(s, kSyllableFade, kFxRate);
    return s;
}

Signal Silence(float seconds) {
    return Signal(synth::Samples(seconds, kFxRate));
}

void Put(Signal& dst, const Signal& src, float atSeconds, float gain = 1.f) {
    synth::MixInto(dst, src, synth::Samples(atSeconds, kFxRate), gain);
}

// ---- Effects --------------------------------------------------------------

// A shotgun's report across open fields: a sharp crack, a dense blast with a
// low thump under it, the blast saturated so that it is loud for its peak, and
// an echo off the far hills. It has to carry at a third of full volume.
Signal Shot() {
    constexpr float kHold = 0.08f;  // seconds the blast stays at its full roar
    constexpr float kSag = 0.1f;    // how far it falls over them
    Signal blast = Silence(0.35f);
    Rng rng(11);
    Biquad crackHp = Biquad::Highpass(2000, 0.7f, kFxRate);
    Biquad low = Biquad::Bandpass(700, 0.8f, kFxRate), high = Biquad::Bandpass(2200, 1.0f, kFxRate);
    // The drive squares the blast off; the corners it leaves ring past full
    // scale between the samples once the clip is resampled. Rounded just
    // above what the ear takes from a blast, they peak where the samples do.
    Biquad rounding = Biquad::Lowpass(kRoundingHz, 0.6f, kFxRate);
    Osc thump(kFxRate);
    for (size_t i = 0; i < blast.size(); ++i) {
        float t = TimeOf(static_cast<int>(i), kFxRate);
        float n = rng.Uniform();
        float crack = crackHp.Process(n) * synth::AttackDecay(t, 0.0003f, 0.006f) * 1.2f;
        float body =
            (1.6f * low.Process(n) + 1.1f * high.Process(n)) * synth::AttackDecay(t, 0.0008f, 0.1f);
        float hz = 55 + 150 * std::exp(-t / 0.02f);
        float boom = thump.Sine(hz) * synth::AttackDecay(t, 0.0015f, 0.08f) * 0.9f;
        // Driven hard, the flattened top is what makes a blast sound big; the
        // decay comes after the drive, so the blast dies away smoothly
        // instead of staying flat-topped until it is cut off. Even while it
        // roars it sags a little: the first instant is the loudest.
        float decay =
            t < kHold ? 1.f - kSag * t / kHold : (1.f - kSag) * std::exp(-(t - kHold) / 0.09f);
        blast[i] = rounding.Process(std::tanh(10.f * (crack + body + boom)) * decay);
    }
    synth::FadeOut(blast, 0.03f, kFxRate);

    Signal s = Silence(0.6f);
    Put(s, blast, 0.f);
    // The air after the blast, and the hills answering it.
    Rng air(12);
    OnePole roomLp = OnePole::Lowpass(2200, kFxRate);
    for (size_t i = 0; i < s.size(); ++i) {
        float t = TimeOf(static_cast<int>(i), kFxRate);
        s[i] += 0.6f * roomLp.Low(air.Uniform()) * synth::AttackDecay(t, 0.01f, 0.16f);
    }
    OnePole echoLp = OnePole::Lowpass(1500, kFxRate);
    Signal echo = blast;
    for (float& v : echo) v = echoLp.Low(v);
    Put(s, echo, 0.11f, 0.3f);
    Put(s, echo, 0.23f, 0.12f);
    return s;
}

auto Bell(float attackShare, float releaseShare) {
    return [=](float u, float) {
        if (u < attackShare) return u / attackShare;
        if (u > 1 - releaseShare) return std::max(0.f, (1 - u) / releaseShare);
        return 1.f;
    };
}

// "Tweet-tweet-tweeet": quick rising chirps and a longer falling one.
Signal Bird0() {
    Signal s = Silence(0.5f);
    auto rising = [](float u, float) { return 2600 + 1900 * std::pow(u, 0.7f); };
    for (int k = 0; k < 2; ++k)
        Put(s, Whistle(0.07f, rising, Bell(0.15f, 0.4f), 0.12f), 0.01f + k * 0.12f);
    auto falling = [](float u, float t) {
        return 4500 - 1500 * u + 120 * std::sin(synth::kTwoPi * 35 * t);
    };
    Put(s, Whistle(0.16f, falling, Bell(0.1f, 0.5f), 0.12f), 0.26f, 0.9f);
    return s;
}

// A warbling trill that ends with an upward flick.
Signal Bird1() {
    Signal s = Silence(0.6f);
    auto trill = [](float u, float t) {
        return 3400 - 700 * u + 380 * std::sin(synth::kTwoPi * 26 * t);
    };
    auto pulses = [](float u, float t) {
        float am = 0.5f + 0.5f * std::sin(synth::kTwoPi * 26 * t - 1.2f);
        float shape = std::min(1.f, u / 0.08f) * std::min(1.f, (1 - u) / 0.2f);
        return am * am * shape;
    };
    Put(s, Whistle(0.42f, trill, pulses, 0.1f), 0.01f);
    auto flick = [](float u, float) { return 2700 + 1800 * u * u; };
    Put(s, Whistle(0.08f, flick, Bell(0.2f, 0.4f), 0.1f), 0.47f);
    return s;
}

// "Tsip-tsip-tsip, whee-oo": falling pips, then a slurred whistle up and down.
Signal Bird2() {
    Signal s = Silence(0.62f);
    auto pip = [](float u, float) { return 5200 - 2400 * u; };
    for (int k = 0; k < 3; ++k)
        Put(s, Whistle(0.045f, pip, Bell(0.2f, 0.5f), 0.08f), 0.01f + k * 0.075f, 0.8f);
    auto slur = [](float u, float t) {
        return 2200 + 1500 * std::sin(synth::kPi * std::min(1.f, u * 1.3f)) +
               90 * std::sin(synth::kTwoPi * 11 * t);
    };
    Put(s, Whistle(0.32f, slur, Bell(0.15f, 0.35f), 0.18f), 0.26f);
    return s;
}

constexpr Formant kBarkFormants[3] = {{650, 2.0f, 1.0f}, {1400, 3.0f, 0.8f}, {2600, 4.0f, 0.4f}};

// "Woof! woof!": each bark jumps up to its pitch and falls, gruff at the onset.
constexpr float kBarkGrit = 2.f;

Signal DogBark() {
    Signal s = Silence(0.48f);
    for (int k = 0; k < 2; ++k) {
        float peak = k == 0 ? 480.f : 430.f;
        auto pitch = [=](float u, float) {
            return u < 0.15f ? peak * (0.75f + 0.25f * u / 0.15f) : peak * (1 - 0.4f * (u - 0.15f));
        };
        auto amp = [](float u, float) {
            return u < 0.06f ? u / 0.06f : std::exp(-(u - 0.06f) * 3.5f);
        };
        Put(s, Voiced(0.14f, pitch, amp, kBarkFormants, 0.3f, 20 + k), 0.005f + k * 0.2f,
            k == 0 ? 1.f : 0.85f);
    }
    // The buzz of a throat is all spikes, each far above the bark's loudness;
    // the dog barks as the shots go on, and a spike on a shot's crest would
    // reach full scale. A growl's grit rounds them: the bark keeps its
    // loudness with a third of the room over it.
    synth::Normalise(s, 1.f);
    const float knee = std::tanh(kBarkGrit);
    for (float& v : s) v = std::tanh(kBarkGrit * v) / knee;
    return s;
}

constexpr Formant kHehFormants[3] = {{550, 3.0f, 1.0f}, {1850, 5.0f, 0.9f}, {2700, 6.0f, 0.5f}};

// "Heh-heh-heh-heh": breathy snickers through the teeth, the last one drawn out.
Signal DogLaughter() {
    Signal s = Silence(1.05f);
    const float pitches[] = {420, 445, 430, 410, 380};
    for (int k = 0; k < 5; ++k) {
        const bool last = k == 4;
        const float seconds = last ? 0.18f : 0.095f;
        const float p = pitches[k];
        auto pitch = [=](float u, float) { return p * (1 - (last ? 0.25f : 0.08f) * u); };
        // A breathy "h" leads into the voiced "e".
        auto amp = [](float u, float) {
            float rise = std::min(1.f, u / 0.12f);
            return rise * (u < 0.5f ? 1.f : std::exp(-(u - 0.5f) * 6.f));
        };
        Signal syllable = Voiced(seconds, pitch, amp, kHehFormants, 0.45f, 40 + k);
        Signal h = Silence(seconds);
        Rng rng(60 + k);
        Biquad breath = Biquad::Bandpass(1600, 1.2f, kFxRate);
        for (size_t i = 0; i < h.size(); ++i) {
            float t = TimeOf(static_cast<int>(i), kFxRate);
            h[i] = breath.Process(rng.Uniform()) * synth::AttackDecay(t, 0.004f, 0.03f);
        }
        Put(s, h, 0.01f + k * 0.165f, 0.9f);
        Put(s, syllable, 0.025f + k * 0.165f);
    }
    return s;
}

constexpr Formant kYelpFormants[3] = {{1000, 2.5f, 1.0f}, {2300, 4.0f, 0.7f}, {3400, 5.0f, 0.35f}};

// "Kaii!" and a short whimper after it.
Signal DogPain() {
    Signal s = Silence(0.7f);
    auto yelp = [](float u, float t) {
        float f = u < 0.25f ? 700 + 600 * (u / 0.25f) : 1300 - 500 * (u - 0.25f) / 0.75f;
        return f * (1 + 0.03f * std::sin(synth::kTwoPi * 13 * t));
    };
    auto yelpAmp = [](float u, float) {
        return std::min(1.f, u / 0.05f) * std::min(1.f, (1 - u) / 0.35f);
    };
    Put(s, Voiced(0.32f, yelp, yelpAmp, kYelpFormants, 0.15f, 70), 0.005f);
    auto whimper = [](float u, float t) {
        return (1100 - 400 * u) * (1 + 0.04f * std::sin(synth::kTwoPi * 9 * t));
    };
    auto whimperAmp = [](float u, float) {
        return std::min(1.f, u / 0.15f) * std::min(1.f, (1 - u) / 0.5f);
    };
    Put(s, Voiced(0.22f, whimper, whimperAmp, kYelpFormants, 0.2f, 71), 0.42f, 0.55f);
    return s;
}

// The slide pulled back, then let go: two bright clicks, the second heavier.
Signal GunReload() {
    Signal s = Silence(0.4f);
    Put(s,
        Strike(
            0.12f,
            {{2350, 0.5f, 0.03f}, {3810, 0.4f, 0.022f}, {5270, 0.3f, 0.016f}, {7020, 0.2f, 0.01f}},
            0.004f, 80),
        0.005f, 0.8f);
    Put(s,
        Strike(
            0.15f,
            {{1980, 0.6f, 0.035f}, {3240, 0.45f, 0.025f}, {4480, 0.3f, 0.018f}, {860, 0.4f, 0.02f}},
            0.005f, 81),
        0.19f);
    return s;
}

Signal MenuClick() {
    Signal s = Strike(0.06f, {{2000, 0.8f, 0.006f}, {3100, 0.4f, 0.004f}}, 0.0015f, 90);
    return s;
}

// A muffled "thud-dunk": low, short and damped, nothing bright about it.
Signal MenuClickLock() {
    Signal s = Silence(0.2f);
    for (int k = 0; k < 2; ++k) {
        Signal thud = Silence(0.1f);
        Rng rng(100 + k);
        OnePole lp = OnePole::Lowpass(600, kFxRate);
        Osc o(kFxRate);
        const float f0 = k == 0 ? 220.f : 170.f;
        for (size_t i = 0; i < thud.size(); ++i) {
            float t = TimeOf(static_cast<int>(i), kFxRate);
            float hz = f0 * (1 - 0.3f * std::min(1.f, t / 0.05f));
            thud[i] = o.Sine(hz) * synth::AttackDecay(t, 0.002f, 0.022f) +
                      0.6f * lp.Low(rng.Uniform()) * synth::AttackDecay(t, 0.001f, 0.008f);
        }
        synth::FadeOut(thud, kSyllableFade, kFxRate);
        Put(s, thud, 0.003f + k * 0.075f, k == 0 ? 1.f : 0.8f);
    }
    return s;
}

// A latch closing: a bright ring, then the heavier clack of the bolt seating.
Signal Lock() {
    Signal s = Silence(0.3f);
    Put(s,
        Strike(0.2f,
               {{1650, 0.5f, 0.06f},
                {2870, 0.35f, 0.045f},
                {4120, 0.25f, 0.03f},
                {5600, 0.15f, 0.02f}},
               0.003f, 110),
        0.003f, 0.7f);
    Put(s,
        Strike(0.2f, {{1210, 0.6f, 0.04f}, {2400, 0.35f, 0.03f}, {330, 0.6f, 0.03f}}, 0.004f, 111),
        0.07f);
    return s;
}

// Air moving past: noise through a band that sweeps up and back down.
Signal Curtain() {
    Signal s = Silence(0.85f);
    Rng rng(120);
    Biquad band;
    OnePole body = OnePole::Lowpass(500, kFxRate);
    const float last = s.size() - 1.f;
    for (size_t i = 0; i < s.size(); ++i) {
        float u = i / last;
        float arc = std::max(0.f, std::sin(synth::kPi * u));
        if (i % 32 == 0) band.SetBandpass(350 * std::pow(7.f, arc), 0.9f, kFxRate);
        float n = rng.Uniform();
        s[i] = std::pow(arc, 1.6f) * (band.Process(n) + 0.5f * body.Low(n));
    }
    return s;
}

// In the order they are made: the interface's first, as the menus need them
// before a play does.
struct EffectStep {
    engine::AudioClip SoundBank::*clip;
    const char* name;
    Signal (*make)();
};
constexpr EffectStep kEffectSteps[] = {
    {&SoundBank::menuClick, "menuClick", MenuClick},
    {&SoundBank::menuClickLock, "menuClickLock", MenuClickLock},
    {&SoundBank::curtain, "curtain", Curtain},
    {&SoundBank::shot, "shot", Shot},
    {&SoundBank::bird0, "bird0", Bird0},
    {&SoundBank::bird1, "bird1", Bird1},
    {&SoundBank::bird2, "bird2", Bird2},
    {&SoundBank::dogBark, "dogBark", DogBark},
    {&SoundBank::dogLaughter, "dogLaughter", DogLaughter},
    {&SoundBank::dogPain, "dogPain", DogPain},
    {&SoundBank::gunReload, "gunReload", GunReload},
    {&SoundBank::lock, "lock", Lock},
};

struct SharedBank {
    std::once_flag once;
    SoundBank bank;
};
SharedBank& Shared() {
    static SharedBank shared;
    return shared;
}

}  // namespace

bool BankWork::Done() const {
    return next_ == std::size(kEffectSteps);
}

// An effect's sound is one step, its levelling a few more.
void BankWork::Step() {
    if (Done()) return;
    const EffectStep& e = kEffectSteps[next_];
    if (!finish_) {
        made_ = e.make();
        Trim(made_);
        finish_.emplace(e.name, kFxRate, LevellingOf(e.name));
        return;
    }
    finish_->Step(made_);
    if (!finish_->Done()) return;
    bank.*e.clip = finish_->clip();
    finish_.reset();
    made_ = {};
    ++next_;
}

SoundBank SynthesiseSounds() {
    BankWork work;
    work.Finish();
    return std::move(work.bank);
}

const SoundBank& Sounds() {
    SharedBank& shared = Shared();
    std::call_once(shared.once, [&] { shared.bank = SynthesiseSounds(); });
    return shared.bank;
}

const SoundBank& ShareSounds(SoundBank made) {
    SharedBank& shared = Shared();
    std::call_once(shared.once, [&] { shared.bank = std::move(made); });
    return shared.bank;
}

engine::AudioClip ClipByName(const std::string& name) {
    const SoundBank& b = Sounds();
    for (const engine::AudioClip* c :
         {&b.shot, &b.bird0, &b.bird1, &b.bird2, &b.dogBark, &b.dogLaughter, &b.dogPain,
          &b.gunReload, &b.menuClick, &b.menuClickLock, &b.lock, &b.curtain})
        if ((*c)->name == name) return *c;
    return name == "MENU" || name == "GAME" ? MusicTrack(name) : nullptr;
}

}  // namespace content

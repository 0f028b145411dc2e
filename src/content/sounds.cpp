#include "content/sounds.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <sstream>
#include <tuple>
#include <vector>

#include "content/synth.h"

namespace content {
namespace {

using synth::Biquad;
using synth::OnePole;
using synth::Osc;
using synth::Rng;
using synth::Signal;

// Effects keep their crisp top end; the long music tracks are happy at half
// the rate, which also halves their synthesis time.
constexpr int kFxRate = 44100;
constexpr int kMusicRate = 22050;
constexpr float kFxPeak = 0.9f;
constexpr float kMusicPeak = 0.8f;

float TimeOf(int i, int rate) { return static_cast<float>(i) / rate; }

// Shared finish of every effect: no click at either end, centred, loud but unclipped.
engine::AudioClip Finish(const std::string& name, Signal s) {
    synth::FadeEdges(s, synth::Samples(0.001f, kFxRate), synth::Samples(0.01f, kFxRate));
    synth::RemoveDc(s);
    synth::FadeEdges(s, synth::Samples(0.001f, kFxRate), synth::Samples(0.003f, kFxRate));
    synth::Normalise(s, kFxPeak);
    return synth::ToClip(name, kFxRate, s);
}

// ---- Building blocks ------------------------------------------------------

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
    std::vector<Osc> osc(modes.size(), Osc(kFxRate));
    for (size_t i = 0; i < s.size(); ++i) {
        float t = TimeOf(static_cast<int>(i), kFxRate);
        float v = hp.Process(rng.Uniform()) * synth::AttackDecay(t, 0.0003f, tickTau);
        for (size_t m = 0; m < modes.size(); ++m)
            v += modes[m].amp * synth::AttackDecay(t, 0.0005f, modes[m].tau) * osc[m].Sine(modes[m].hz);
        s[i] = v;
    }
    return s;
}

Signal Silence(float seconds) { return Signal(synth::Samples(seconds, kFxRate)); }

void Put(Signal& dst, const Signal& src, float atSeconds, float gain = 1.f) {
    synth::MixInto(dst, src, synth::Samples(atSeconds, kFxRate), gain);
}

// ---- Effects --------------------------------------------------------------

engine::AudioClip Shot() {
    Signal s = Silence(0.45f);
    Rng rng(11);
    Biquad crackHp = Biquad::Highpass(1200, 0.7f, kFxRate);
    Biquad body = Biquad::Bandpass(900, 0.9f, kFxRate);
    OnePole room = OnePole::Lowpass(2500, kFxRate);
    Osc thump(kFxRate);
    for (size_t i = 0; i < s.size(); ++i) {
        float t = TimeOf(static_cast<int>(i), kFxRate);
        float n = rng.Uniform();
        float crack = crackHp.Process(n) * synth::AttackDecay(t, 0.0004f, 0.010f);
        float punch = body.Process(n) * synth::AttackDecay(t, 0.001f, 0.035f) * 1.4f;
        float tail = room.Low(n) * synth::AttackDecay(t, 0.006f, 0.10f) * 0.5f;
        float hz = 50 + 110 * std::exp(-t / 0.025f);
        float low = thump.Sine(hz) * synth::AttackDecay(t, 0.002f, 0.06f) * 0.8f;
        s[i] = crack + punch + tail + low;
    }
    return Finish("shot", s);
}

auto Bell(float attackShare, float releaseShare) {
    return [=](float u, float) {
        if (u < attackShare) return u / attackShare;
        if (u > 1 - releaseShare) return std::max(0.f, (1 - u) / releaseShare);
        return 1.f;
    };
}

// "Tweet-tweet-tweeet": quick rising chirps and a longer falling one.
engine::AudioClip Bird0() {
    Signal s = Silence(0.5f);
    auto rising = [](float u, float) { return 2600 + 1900 * std::pow(u, 0.7f); };
    for (int k = 0; k < 2; ++k) Put(s, Whistle(0.07f, rising, Bell(0.15f, 0.4f), 0.12f), 0.01f + k * 0.12f);
    auto falling = [](float u, float t) { return 4500 - 1500 * u + 120 * std::sin(synth::kTwoPi * 35 * t); };
    Put(s, Whistle(0.16f, falling, Bell(0.1f, 0.5f), 0.12f), 0.26f, 0.9f);
    return Finish("bird0", s);
}

// A warbling trill that ends with an upward flick.
engine::AudioClip Bird1() {
    Signal s = Silence(0.6f);
    auto trill = [](float u, float t) { return 3400 - 700 * u + 380 * std::sin(synth::kTwoPi * 26 * t); };
    auto pulses = [](float u, float t) {
        float am = 0.5f + 0.5f * std::sin(synth::kTwoPi * 26 * t - 1.2f);
        float shape = std::min(1.f, u / 0.08f) * std::min(1.f, (1 - u) / 0.2f);
        return am * am * shape;
    };
    Put(s, Whistle(0.42f, trill, pulses, 0.1f), 0.01f);
    auto flick = [](float u, float) { return 2700 + 1800 * u * u; };
    Put(s, Whistle(0.08f, flick, Bell(0.2f, 0.4f), 0.1f), 0.47f);
    return Finish("bird1", s);
}

// "Tsip-tsip-tsip, whee-oo": falling pips, then a slurred whistle up and down.
engine::AudioClip Bird2() {
    Signal s = Silence(0.62f);
    auto pip = [](float u, float) { return 5200 - 2400 * u; };
    for (int k = 0; k < 3; ++k) Put(s, Whistle(0.045f, pip, Bell(0.2f, 0.5f), 0.08f), 0.01f + k * 0.075f, 0.8f);
    auto slur = [](float u, float t) {
        return 2200 + 1500 * std::sin(synth::kPi * std::min(1.f, u * 1.3f)) + 90 * std::sin(synth::kTwoPi * 11 * t);
    };
    Put(s, Whistle(0.32f, slur, Bell(0.15f, 0.35f), 0.18f), 0.26f);
    return Finish("bird2", s);
}

constexpr Formant kBarkFormants[3] = {{650, 2.0f, 1.0f}, {1400, 3.0f, 0.8f}, {2600, 4.0f, 0.4f}};

// "Woof! woof!": each bark jumps up to its pitch and falls, gruff at the onset.
engine::AudioClip DogBark() {
    Signal s = Silence(0.48f);
    for (int k = 0; k < 2; ++k) {
        float peak = k == 0 ? 480.f : 430.f;
        auto pitch = [=](float u, float) {
            return u < 0.15f ? peak * (0.75f + 0.25f * u / 0.15f) : peak * (1 - 0.4f * (u - 0.15f));
        };
        auto amp = [](float u, float) { return u < 0.06f ? u / 0.06f : std::exp(-(u - 0.06f) * 3.5f); };
        Put(s, Voiced(0.14f, pitch, amp, kBarkFormants, 0.3f, 20 + k), 0.005f + k * 0.2f, k == 0 ? 1.f : 0.85f);
    }
    return Finish("dogBark", s);
}

constexpr Formant kHehFormants[3] = {{550, 3.0f, 1.0f}, {1850, 5.0f, 0.9f}, {2700, 6.0f, 0.5f}};

// "Heh-heh-heh-heh": breathy snickers through the teeth, the last one drawn out.
engine::AudioClip DogLaughter() {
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
    return Finish("dogLaughter", s);
}

constexpr Formant kYelpFormants[3] = {{1000, 2.5f, 1.0f}, {2300, 4.0f, 0.7f}, {3400, 5.0f, 0.35f}};

// "Kaii!" and a short whimper after it.
engine::AudioClip DogPain() {
    Signal s = Silence(0.7f);
    auto yelp = [](float u, float t) {
        float f = u < 0.25f ? 700 + 600 * (u / 0.25f) : 1300 - 500 * (u - 0.25f) / 0.75f;
        return f * (1 + 0.03f * std::sin(synth::kTwoPi * 13 * t));
    };
    auto yelpAmp = [](float u, float) { return std::min(1.f, u / 0.05f) * std::min(1.f, (1 - u) / 0.35f); };
    Put(s, Voiced(0.32f, yelp, yelpAmp, kYelpFormants, 0.15f, 70), 0.005f);
    auto whimper = [](float u, float t) { return (1100 - 400 * u) * (1 + 0.04f * std::sin(synth::kTwoPi * 9 * t)); };
    auto whimperAmp = [](float u, float) { return std::min(1.f, u / 0.15f) * std::min(1.f, (1 - u) / 0.5f); };
    Put(s, Voiced(0.22f, whimper, whimperAmp, kYelpFormants, 0.2f, 71), 0.42f, 0.55f);
    return Finish("dogPain", s);
}

// The slide pulled back, then let go: two bright clicks, the second heavier.
engine::AudioClip GunReload() {
    Signal s = Silence(0.4f);
    Put(s, Strike(0.12f, {{2350, 0.5f, 0.03f}, {3810, 0.4f, 0.022f}, {5270, 0.3f, 0.016f}, {7020, 0.2f, 0.01f}},
                  0.004f, 80),
        0.005f, 0.8f);
    Put(s, Strike(0.15f, {{1980, 0.6f, 0.035f}, {3240, 0.45f, 0.025f}, {4480, 0.3f, 0.018f}, {860, 0.4f, 0.02f}},
                  0.005f, 81),
        0.19f);
    return Finish("gunReload", s);
}

engine::AudioClip MenuClick() {
    Signal s = Strike(0.06f, {{2000, 0.8f, 0.006f}, {3100, 0.4f, 0.004f}}, 0.0015f, 90);
    return Finish("menuClick", s);
}

// A muffled "thud-dunk": low, short and damped, nothing bright about it.
engine::AudioClip MenuClickLock() {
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
        Put(s, thud, 0.003f + k * 0.075f, k == 0 ? 1.f : 0.8f);
    }
    return Finish("menuClickLock", s);
}

// A latch closing: a bright ring, then the heavier clack of the bolt seating.
engine::AudioClip Lock() {
    Signal s = Silence(0.3f);
    Put(s, Strike(0.2f, {{1650, 0.5f, 0.06f}, {2870, 0.35f, 0.045f}, {4120, 0.25f, 0.03f}, {5600, 0.15f, 0.02f}},
                  0.003f, 110),
        0.003f, 0.7f);
    Put(s, Strike(0.2f, {{1210, 0.6f, 0.04f}, {2400, 0.35f, 0.03f}, {330, 0.6f, 0.03f}}, 0.004f, 111), 0.07f);
    return Finish("lock", s);
}

// Air moving past: noise through a band that sweeps up and back down.
engine::AudioClip Curtain() {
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
    return Finish("curtain", s);
}

// ---- Music ----------------------------------------------------------------

struct Chord {
    int root;  // MIDI number in the octave below middle C
    bool minor;
    int Tone(int index) const {  // 0 root, 1 third, 2 fifth, 3 the root an octave up, ...
        const int step = index % 3;
        const int interval = step == 0 ? 0 : step == 1 ? (minor ? 3 : 4) : 7;
        return root + 12 * (index / 3) + interval;
    }
};

Chord ParseChord(const std::string& name) {
    bool minor = name.size() > 1 && name.back() == 'm';
    std::string root = minor ? name.substr(0, name.size() - 1) : name;
    return {synth::NoteNumber(root + "3"), minor};
}

// A loop of whole bars; every note is mixed in with wrap-around, so the
// sound still ringing at the end continues at the start.
class Song {
public:
    Song(float bpm, int bars) : eighth_(30.f / bpm), bars_(bars) {
        out_.assign(At(bars * 8.f), 0.f);
    }
    int At(float eighths) const { return static_cast<int>(std::lround(eighths * eighth_ * kMusicRate)); }
    float Seconds(float eighths) const { return eighths * eighth_; }
    int bars() const { return bars_; }
    void Add(const Signal& note, float atEighth, float gain) { synth::MixWrapped(out_, note, At(atEighth), gain); }
    // A line of "E5:3 D5:1 r:2" tokens: a note (or rest) and its length in eighths.
    template <class Render>
    void Melody(const std::string& line, float fromEighth, Render render) {
        std::istringstream in(line);
        std::string token;
        float at = fromEighth;
        while (in >> token) {
            auto colon = token.find(':');
            std::string name = token.substr(0, colon);
            float length = colon == std::string::npos ? 1.f : std::stof(token.substr(colon + 1));
            int midi = synth::NoteNumber(name);
            if (midi >= 0) render(midi, at, length);
            at += length;
        }
    }
    engine::AudioClip Finish(const std::string& name) {
        synth::RemoveDc(out_);
        synth::Normalise(out_, kMusicPeak);
        return synth::ToClip(name, kMusicRate, out_);
    }

private:
    float eighth_;
    int bars_;
    Signal out_;
};

// One buffer reused by every note; a track is synthesised on one thread.
Signal& Scratch(float seconds) {
    thread_local Signal buffer;
    buffer.assign(synth::Samples(seconds, kMusicRate), 0.f);
    return buffer;
}

const Signal& PadNote(float hz, float seconds) {
    constexpr float kRelease = 0.8f;
    Signal& s = Scratch(seconds + kRelease);
    Osc a(kMusicRate, 0.0), b(kMusicRate, 0.33), c(kMusicRate, 0.71);
    OnePole lp = OnePole::Lowpass(1400, kMusicRate);
    for (size_t i = 0; i < s.size(); ++i) {
        float t = TimeOf(static_cast<int>(i), kMusicRate);
        float v = 0.5f * a.Triangle(hz * 1.004f) + 0.5f * b.Triangle(hz * 0.996f) + 0.4f * c.Sine(hz * 0.5f);
        s[i] = lp.Low(v) * synth::Adsr(t, 0.35f, 0.5f, 0.8f, kRelease, seconds);
    }
    return s;
}

// A harp-like pluck: bright at the strike, mellowing as it rings.
const Signal& PluckNote(float hz, float seconds) {
    Signal& s = Scratch(seconds);
    Osc a(kMusicRate), b(kMusicRate);
    for (size_t i = 0; i < s.size(); ++i) {
        float t = TimeOf(static_cast<int>(i), kMusicRate);
        float v = a.Sine(hz) * synth::AttackDecay(t, 0.003f, 0.2f) + 0.35f * b.Sine(2 * hz) * synth::AttackDecay(t, 0.002f, 0.07f);
        s[i] = v * std::min(1.f, (seconds - t) / 0.02f);
    }
    return s;
}

// A flute-like voice whose vibrato grows in as the note is held.
const Signal& SoftLead(float hz, float seconds) {
    constexpr float kRelease = 0.18f;
    Signal& s = Scratch(seconds + kRelease);
    Osc a(kMusicRate), b(kMusicRate), c(kMusicRate);
    for (size_t i = 0; i < s.size(); ++i) {
        float t = TimeOf(static_cast<int>(i), kMusicRate);
        float vib = 1 + 0.005f * std::min(1.f, t / 0.4f) * synth::Sin(5.5 * t);
        float v = a.Sine(hz * vib) + 0.18f * b.Sine(2 * hz * vib) + 0.06f * c.Sine(3 * hz * vib);
        s[i] = v * synth::Adsr(t, 0.04f, 0.2f, 0.75f, kRelease, seconds);
    }
    return s;
}

// A chiptune-like pulse, rounded off by a low-pass so it stays friendly.
const Signal& PulseLead(float hz, float seconds) {
    constexpr float kRelease = 0.06f;
    Signal& s = Scratch(seconds + kRelease);
    Osc a(kMusicRate);
    Biquad lp = Biquad::Lowpass(3000, 0.7f, kMusicRate);
    for (size_t i = 0; i < s.size(); ++i) {
        float t = TimeOf(static_cast<int>(i), kMusicRate);
        float vib = 1 + 0.004f * std::min(1.f, t / 0.25f) * synth::Sin(6.0 * t);
        s[i] = lp.Process(a.Pulse(hz * vib, 0.25f)) * synth::Adsr(t, 0.005f, 0.08f, 0.6f, kRelease, seconds);
    }
    return s;
}

const Signal& BassNote(float hz, float seconds, bool bright) {
    constexpr float kRelease = 0.06f;
    Signal& s = Scratch(seconds + kRelease);
    Osc a(kMusicRate), b(kMusicRate);
    OnePole lp1 = OnePole::Lowpass(bright ? 900.f : 500.f, kMusicRate), lp2 = lp1;
    for (size_t i = 0; i < s.size(); ++i) {
        float t = TimeOf(static_cast<int>(i), kMusicRate);
        float v = bright ? lp2.Low(lp1.Low(a.Saw(hz))) * 1.6f + 0.5f * b.Sine(hz)
                         : a.Sine(hz) + 0.3f * lp1.Low(b.Triangle(hz));
        s[i] = v * synth::Adsr(t, 0.008f, bright ? 0.1f : 0.2f, bright ? 0.55f : 0.7f, kRelease, seconds);
    }
    return s;
}

const Signal& KickNote() {
    Signal& s = Scratch(0.3f);
    Osc o(kMusicRate);
    for (size_t i = 0; i < s.size(); ++i) {
        float t = TimeOf(static_cast<int>(i), kMusicRate);
        s[i] = o.Sine(48 + 100 * std::exp(-t / 0.03f)) * synth::AttackDecay(t, 0.002f, 0.1f);
    }
    return s;
}

// Pads, plucks, basses and kicks depend only on their pitch and length, and a
// tune repeats the same ones bar after bar: each is synthesised once per tune.
std::map<std::tuple<char, float, float>, Signal>& Notes() {
    thread_local std::map<std::tuple<char, float, float>, Signal> notes;
    return notes;
}

template <class Make>
const Signal& Once(char instrument, float hz, float seconds, Make make) {
    auto key = std::make_tuple(instrument, hz, seconds);
    auto it = Notes().find(key);
    if (it == Notes().end()) it = Notes().emplace(key, make()).first;
    return it->second;
}

const Signal& Pad(float hz, float seconds) { return Once('p', hz, seconds, [=] { return PadNote(hz, seconds); }); }
const Signal& Pluck(float hz, float seconds) {
    return Once('k', hz, seconds, [=] { return PluckNote(hz, seconds); });
}
const Signal& Bass(float hz, float seconds, bool bright) {
    return Once(bright ? 'B' : 'b', hz, seconds, [=] { return BassNote(hz, seconds, bright); });
}
const Signal& Kick() { return Once('K', 0, 0, [] { return KickNote(); }); }

const Signal& Snare(uint32_t seed) {
    Signal& s = Scratch(0.22f);
    Rng rng(seed);
    Biquad bp = Biquad::Bandpass(1900, 0.7f, kMusicRate);
    Osc o(kMusicRate);
    for (size_t i = 0; i < s.size(); ++i) {
        float t = TimeOf(static_cast<int>(i), kMusicRate);
        s[i] = 1.4f * bp.Process(rng.Uniform()) * synth::AttackDecay(t, 0.001f, 0.055f) +
               0.5f * o.Sine(190) * synth::AttackDecay(t, 0.001f, 0.035f);
    }
    return s;
}

const Signal& Hat(uint32_t seed, bool shaker) {
    Signal& s = Scratch(shaker ? 0.14f : 0.08f);
    Rng rng(seed);
    Biquad f = shaker ? Biquad::Bandpass(4500, 1.2f, kMusicRate) : Biquad::Highpass(6500, 0.7f, kMusicRate);
    for (size_t i = 0; i < s.size(); ++i) {
        float t = TimeOf(static_cast<int>(i), kMusicRate);
        float env = shaker ? synth::AttackDecay(t, 0.015f, 0.03f) : synth::AttackDecay(t, 0.001f, 0.016f);
        s[i] = f.Process(rng.Uniform()) * env;
    }
    return s;
}

float Hz(int midi) { return synth::MidiToHz(static_cast<float>(midi)); }

// Calm: a slow C major walk with a harp arpeggio, a flute tune and a shaker.
engine::AudioClip MenuTune() {
    Song song(84, 8);
    const char* chords[] = {"C", "Am", "F", "G", "C", "Am", "Dm", "G"};
    const char* tune =
        "E5:3 D5:1 C5:2 G4:2  A4:3 C5:1 E5:4  F5:3 E5:1 D5:2 C5:2  D5:6 r:2 "
        "E5:2 G5:2 E5:2 C5:2  A5:3 G5:1 E5:4  F5:2 E5:2 D5:2 A4:2  B4:4 D5:2 r:2";
    static constexpr int kArpeggio[8] = {3, 5, 6, 7, 8, 7, 6, 5};
    uint32_t seed = 1000;
    for (int bar = 0; bar < song.bars(); ++bar) {
        const Chord c = ParseChord(chords[bar]);
        const float at = bar * 8.f;
        for (int k = 0; k < 3; ++k) song.Add(Pad(Hz(c.Tone(k) + 12), song.Seconds(8)), at, 0.09f);
        song.Add(Bass(Hz(c.root - 12), song.Seconds(5), false), at, 0.45f);
        song.Add(Bass(Hz(c.Tone(2) - 12), song.Seconds(2), false), at + 6, 0.4f);
        for (int e = 0; e < 8; ++e) song.Add(Pluck(Hz(c.Tone(kArpeggio[e])), 0.5f), at + e, 0.11f);
        song.Add(Kick(), at, 0.45f);
        song.Add(Kick(), at + 4, 0.3f);
        for (int e = 1; e < 8; e += 2) song.Add(Hat(seed++, true), at + e, 0.22f);
    }
    song.Melody(tune, 0, [&](int midi, float at, float length) {
        song.Add(SoftLead(Hz(midi), song.Seconds(length) * 0.95f), at, 0.32f);
    });
    Notes().clear();
    return song.Finish("MENU");
}

// Lively: a bouncing G major tune over a pumping bass, offbeat chords and a backbeat.
engine::AudioClip GameTune() {
    Song song(140, 16);
    const char* chords[] = {"G", "D", "Em", "C", "G", "D", "C", "D", "Em", "C", "G", "D", "C", "D", "G", "D"};
    const char* tune =
        "D5 G5 B5 G5 D5 G5 B5:2  A5 F#5 D5 F#5 A5:2 r A5  G5 E5 B4 E5 G5:2 F#5 E5  E5 G5 E5 C5 D5:2 r:2 "
        "B4 D5 G5:2 F#5 G5 A5:2  F#5:2 D5 A4 D5:2 E5 F#5  G5:2 E5 C5 E5 G5 C6:2  B5:2 A5:2 F#5:2 r:2 "
        "B5:2 G5 E5 G5:2 B5:2  C6:2 B5 A5 G5:2 E5:2  D5 G5 B5 D6 B5:2 G5:2  A5:3 G5 F#5:2 A5:2 "
        "G5 E5 C5 E5 G5 C6 E6:2  D6:2 C6 B5 A5:2 F#5:2  G5:2 B5 A5 G5:2 D5:2  F#5 G5 A5 B5 A5:2 r:2";
    static constexpr int kBassOctave[8] = {0, 0, 12, 0, 0, 0, 12, 0};
    uint32_t seed = 2000;
    for (int bar = 0; bar < song.bars(); ++bar) {
        const Chord c = ParseChord(chords[bar]);
        const float at = bar * 8.f;
        for (int k = 0; k < 3; ++k) song.Add(Pad(Hz(c.Tone(k) + 12), song.Seconds(8)), at, 0.04f);
        for (int e = 0; e < 8; ++e)
            song.Add(Bass(Hz(c.root - 12 + kBassOctave[e]), song.Seconds(0.85f), true), at + e, 0.32f);
        for (int e = 1; e < 8; e += 2)
            for (int k = 0; k < 3; ++k) song.Add(Pluck(Hz(c.Tone(k + 3)), 0.18f), at + e, 0.08f);
        song.Add(Kick(), at, 0.6f);
        song.Add(Kick(), at + 4, 0.6f);
        if (bar % 2 == 1) song.Add(Kick(), at + 3, 0.4f);
        song.Add(Snare(seed++), at + 2, 0.4f);
        song.Add(Snare(seed++), at + 6, 0.4f);
        if (bar == song.bars() - 1) song.Add(Snare(seed++), at + 7, 0.3f);  // a fill into the loop
        for (int e = 0; e < 8; ++e) song.Add(Hat(seed++, false), at + e, e % 2 ? 0.2f : 0.12f);
    }
    song.Melody(tune, 0, [&](int midi, float at, float length) {
        song.Add(PulseLead(Hz(midi), song.Seconds(length) * 0.8f), at, 0.2f);
    });
    Notes().clear();
    return song.Finish("GAME");
}

bool SameKey(const std::string& a, const char* b) {
    std::string lower;
    for (char ch : a) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    std::string other;
    for (const char* p = b; *p; ++p) other += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    return lower == other;
}

}  // namespace

const SoundBank& Sounds() {
    static const SoundBank bank = [] {
        SoundBank b;
        b.shot = Shot();
        b.bird0 = Bird0();
        b.bird1 = Bird1();
        b.bird2 = Bird2();
        b.dogBark = DogBark();
        b.dogLaughter = DogLaughter();
        b.dogPain = DogPain();
        b.gunReload = GunReload();
        b.menuClick = MenuClick();
        b.menuClickLock = MenuClickLock();
        b.lock = Lock();
        b.curtain = Curtain();
        return b;
    }();
    return bank;
}

engine::AudioClip MusicTrack(const std::string& key) {
    // The music player matches keys in any letter case; so does this.
    if (SameKey(key, "MENU")) {
        static const engine::AudioClip menu = MenuTune();
        return menu;
    }
    if (SameKey(key, "GAME")) {
        static const engine::AudioClip game = GameTune();
        return game;
    }
    return nullptr;
}

}  // namespace content

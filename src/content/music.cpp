// The two looping music tracks, synthesised note by note.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "content/sound_levels.h"
#include "content/sounds.h"
#include "content/synth.h"

namespace content {
namespace {

using synth::Biquad;
using synth::OnePole;
using synth::Osc;
using synth::Rng;
using synth::Signal;
using synth::TimeOf;

// The long music tracks are happy at half the effects' rate, which also
// halves their synthesis time.
constexpr int kMusicRate = 22050;
// Every note dies away over its last milliseconds, whatever its envelope.
constexpr float kNoteFade = 0.005f;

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

// Pads, plucks, basses and kicks depend only on their pitch and length, and a
// tune repeats the same ones bar after bar: each is synthesised once per tune.
using NoteCache = std::map<std::tuple<char, float, float>, Signal>;

// A note of a tune, made when its turn comes to be mixed in; what it returns
// stays valid until the next note is made.
using Note = std::function<const Signal&(NoteCache&)>;

// A loop of whole bars; every note is mixed in with wrap-around, so the
// sound still ringing at the end continues at the start. The tune is written
// down first and mixed a note at a time, in the order it was written: the
// sums, and so the samples, are the same however the mixing is spread out.
class Song {
  public:
    Song(float bpm, int bars) : eighth_(30.f / bpm), bars_(bars) {
        out_.assign(At(bars * 8.f), 0.f);
    }
    int At(float eighths) const {
        return static_cast<int>(std::lround(eighths * eighth_ * kMusicRate));
    }
    float Seconds(float eighths) const { return eighths * eighth_; }
    int bars() const { return bars_; }
    void Add(Note note, float atEighth, float gain) {
        notes_.push_back({std::move(note), At(atEighth), gain});
    }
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
    bool Mixed() const { return next_ == notes_.size(); }
    // Makes the next note and mixes it in.
    void MixNext() {
        const Written& n = notes_[next_++];
        synth::MixWrapped(out_, n.note(made_), n.at, n.gain);
        if (Mixed()) {  // what the notes were made of is no longer needed
            notes_ = {};
            next_ = 0;
            made_.clear();
        }
    }
    Signal& out() { return out_; }

  private:
    struct Written {
        Note note;
        int at;
        float gain;
    };
    float eighth_;
    int bars_;
    Signal out_;
    std::vector<Written> notes_;
    size_t next_ = 0;
    NoteCache made_;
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
        float v = 0.5f * a.Triangle(hz * 1.004f) + 0.5f * b.Triangle(hz * 0.996f) +
                  0.4f * c.Sine(hz * 0.5f);
        s[i] = lp.Low(v) * synth::Adsr(t, 0.35f, 0.5f, 0.8f, kRelease, seconds);
    }
    return s;
}

// A harp-like pluck: bright at the strike, mellowing as it rings. The upper
// partials die first, as a plucked string's do, and give the attack its ping.
const Signal& PluckNote(float hz, float seconds) {
    Signal& s = Scratch(seconds);
    Osc a(kMusicRate), b(kMusicRate), c(kMusicRate), d(kMusicRate);
    for (size_t i = 0; i < s.size(); ++i) {
        float t = TimeOf(static_cast<int>(i), kMusicRate);
        float v = a.Sine(hz) * synth::AttackDecay(t, 0.003f, 0.2f) +
                  0.35f * b.Sine(2 * hz) * synth::AttackDecay(t, 0.002f, 0.07f) +
                  0.3f * c.Sine(3 * hz) * synth::AttackDecay(t, 0.002f, 0.04f) +
                  0.25f * d.Sine(5 * hz) * synth::AttackDecay(t, 0.001f, 0.025f);
        s[i] = v * std::min(1.f, (seconds - t) / 0.02f);
    }
    synth::FadeOut(s, kNoteFade, kMusicRate);
    return s;
}

// A flute-like voice whose vibrato grows in as the note is held, with a puff
// of breath at the start and a little under the tone, where small speakers
// still play it.
const Signal& SoftLeadNote(float hz, float seconds) {
    constexpr float kRelease = 0.18f;
    Signal& s = Scratch(seconds + kRelease);
    Osc a(kMusicRate), b(kMusicRate), c(kMusicRate), d(kMusicRate), e(kMusicRate);
    Rng rng(static_cast<uint32_t>(hz * 100));
    Biquad breath = Biquad::Bandpass(std::min(4.f * hz, 5000.f), 1.5f, kMusicRate);
    for (size_t i = 0; i < s.size(); ++i) {
        float t = TimeOf(static_cast<int>(i), kMusicRate);
        float vib = 1 + 0.005f * std::min(1.f, t / 0.4f) * synth::Sin(5.5 * t);
        float env = synth::Adsr(t, 0.04f, 0.2f, 0.75f, kRelease, seconds);
        float v = a.Sine(hz * vib) + 0.3f * b.Sine(2 * hz * vib) + 0.16f * c.Sine(3 * hz * vib) +
                  0.12f * d.Sine(4 * hz * vib) + 0.07f * e.Sine(5 * hz * vib);
        float air = breath.Process(rng.Uniform()) *
                    (1.2f * synth::AttackDecay(t, 0.01f, 0.05f) + 0.35f * env);
        s[i] = v * env + air;
    }
    synth::FadeOut(s, kNoteFade, kMusicRate);
    return s;
}

// A chiptune-like pulse, rounded off by a low-pass so it stays friendly; a
// square (duty 0.5) sounds hollower than the thin quarter pulse.
const Signal& PulseLeadNote(float hz, float seconds, float duty) {
    constexpr float kRelease = 0.06f;
    Signal& s = Scratch(seconds + kRelease);
    Osc a(kMusicRate);
    Biquad lp = Biquad::Lowpass(4500, 0.7f, kMusicRate);
    for (size_t i = 0; i < s.size(); ++i) {
        float t = TimeOf(static_cast<int>(i), kMusicRate);
        float vib = 1 + 0.004f * std::min(1.f, t / 0.25f) * synth::Sin(6.0 * t);
        s[i] = lp.Process(a.Pulse(hz * vib, duty)) *
               synth::Adsr(t, 0.005f, 0.08f, 0.6f, kRelease, seconds);
    }
    synth::FadeOut(s, kNoteFade, kMusicRate);
    return s;
}

// The bass carries its harmonics up into the few hundred hertz that phone and
// laptop speakers do play, so the ear hears the low note even where the
// fundamental is lost: a filtered saw, and a softer voice an octave up.
const Signal& BassNote(float hz, float seconds, bool bright) {
    constexpr float kRelease = 0.06f;
    Signal& s = Scratch(seconds + kRelease);
    Osc a(kMusicRate), b(kMusicRate), c(kMusicRate);
    OnePole lp1 = OnePole::Lowpass(bright ? 1400.f : 900.f, kMusicRate), lp2 = lp1;
    for (size_t i = 0; i < s.size(); ++i) {
        float t = TimeOf(static_cast<int>(i), kMusicRate);
        float saw = lp2.Low(lp1.Low(a.Saw(hz)));
        float v = bright ? 1.6f * saw + 0.5f * b.Sine(hz) + 0.3f * c.Triangle(2 * hz)
                         : 1.1f * b.Sine(hz) + 1.1f * saw + 0.25f * c.Triangle(2 * hz);
        s[i] = v * synth::Adsr(t, 0.008f, bright ? 0.1f : 0.2f, bright ? 0.55f : 0.7f, kRelease,
                               seconds);
    }
    synth::FadeOut(s, kNoteFade, kMusicRate);
    return s;
}

const Signal& KickNote() {
    Signal& s = Scratch(0.3f);
    Osc o(kMusicRate);
    for (size_t i = 0; i < s.size(); ++i) {
        float t = TimeOf(static_cast<int>(i), kMusicRate);
        s[i] = o.Sine(48 + 100 * std::exp(-t / 0.03f)) * synth::AttackDecay(t, 0.002f, 0.1f);
    }
    synth::FadeOut(s, kNoteFade, kMusicRate);
    return s;
}

template <class Make>
Note Once(char instrument, float hz, float seconds, Make make) {
    return [=](NoteCache& made) -> const Signal& {
        auto key = std::make_tuple(instrument, hz, seconds);
        auto it = made.find(key);
        if (it == made.end()) it = made.emplace(key, make()).first;
        return it->second;
    };
}

Note Pad(float hz, float seconds) {
    return Once('p', hz, seconds, [=] { return PadNote(hz, seconds); });
}
Note Pluck(float hz, float seconds) {
    return Once('k', hz, seconds, [=] { return PluckNote(hz, seconds); });
}
Note Bass(float hz, float seconds, bool bright) {
    return Once(bright ? 'B' : 'b', hz, seconds, [=] { return BassNote(hz, seconds, bright); });
}
Note Kick() {
    return Once('K', 0, 0, [] { return KickNote(); });
}
Note SoftLead(float hz, float seconds) {
    return [=](NoteCache&) -> const Signal& { return SoftLeadNote(hz, seconds); };
}
Note PulseLead(float hz, float seconds, float duty) {
    return [=](NoteCache&) -> const Signal& { return PulseLeadNote(hz, seconds, duty); };
}

const Signal& SnareNote(uint32_t seed) {
    Signal& s = Scratch(0.22f);
    Rng rng(seed);
    Biquad bp = Biquad::Bandpass(1900, 0.7f, kMusicRate);
    Osc o(kMusicRate);
    for (size_t i = 0; i < s.size(); ++i) {
        float t = TimeOf(static_cast<int>(i), kMusicRate);
        s[i] = 1.4f * bp.Process(rng.Uniform()) * synth::AttackDecay(t, 0.001f, 0.055f) +
               0.5f * o.Sine(190) * synth::AttackDecay(t, 0.001f, 0.035f);
    }
    synth::FadeOut(s, kNoteFade, kMusicRate);
    return s;
}

const Signal& HatNote(uint32_t seed, bool shaker) {
    Signal& s = Scratch(shaker ? 0.14f : 0.08f);
    Rng rng(seed);
    Biquad f = shaker ? Biquad::Bandpass(4500, 1.2f, kMusicRate)
                      : Biquad::Highpass(6500, 0.7f, kMusicRate);
    for (size_t i = 0; i < s.size(); ++i) {
        float t = TimeOf(static_cast<int>(i), kMusicRate);
        float env =
            shaker ? synth::AttackDecay(t, 0.015f, 0.03f) : synth::AttackDecay(t, 0.001f, 0.016f);
        s[i] = f.Process(rng.Uniform()) * env;
    }
    synth::FadeOut(s, kNoteFade, kMusicRate);
    return s;
}

Note Snare(uint32_t seed) {
    return [=](NoteCache&) -> const Signal& { return SnareNote(seed); };
}
Note Hat(uint32_t seed, bool shaker) {
    return [=](NoteCache&) -> const Signal& { return HatNote(seed, shaker); };
}

float Hz(int midi) {
    return synth::MidiToHz(static_cast<float>(midi));
}

// Calm: a slow C major walk with a harp arpeggio, a flute tune and a shaker.
Song MenuTune() {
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
        song.Add(Bass(Hz(c.root - 12), song.Seconds(5), false), at, 0.5f);
        song.Add(Bass(Hz(c.Tone(2) - 12), song.Seconds(2), false), at + 6, 0.45f);
        for (int e = 0; e < 8; ++e) song.Add(Pluck(Hz(c.Tone(kArpeggio[e])), 0.5f), at + e, 0.11f);
        song.Add(Kick(), at, 0.45f);
        song.Add(Kick(), at + 4, 0.3f);
        for (int e = 1; e < 8; e += 2) song.Add(Hat(seed++, true), at + e, 0.9f);
    }
    song.Melody(tune, 0, [&](int midi, float at, float length) {
        song.Add(SoftLead(Hz(midi), song.Seconds(length) * 0.95f), at, 0.32f);
    });
    return song;
}

// Lively: a bouncing G major tune over a pumping bass, offbeat chords and a
// backbeat (16 bars); a second, singing section on the subdominant side with
// a square lead and a harp running under it (16 bars); and a four-bar break of
// drums, bass and harp whose fill leads back into the top. About a minute, so
// a play does not hear it come round twice a minute.
Song GameTune() {
    constexpr int kA = 16, kB = 16, kBreak = 4;
    Song song(140, kA + kB + kBreak);
    const char* chords[] = {"G", "D", "Em", "C",  "G",  "D", "C",  "D",  "Em", "C", "G", "D",
                            "C", "D", "G",  "D",  "C",  "D", "Bm", "Em", "C",  "D", "G", "G",
                            "C", "D", "Bm", "Em", "Am", "D", "G",  "D",  "Em", "C", "D", "D"};
    static_assert(std::size(chords) == kA + kB + kBreak);
    const char* tuneA =
        "D5 G5 B5 G5 D5 G5 B5:2  A5 F#5 D5 F#5 A5:2 r A5  G5 E5 B4 E5 G5:2 F#5 E5  E5 G5 E5 C5 "
        "D5:2 r:2 "
        "B4 D5 G5:2 F#5 G5 A5:2  F#5:2 D5 A4 D5:2 E5 F#5  G5:2 E5 C5 E5 G5 C6:2  B5:2 A5:2 F#5:2 "
        "r:2 "
        "B5:2 G5 E5 G5:2 B5:2  C6:2 B5 A5 G5:2 E5:2  D5 G5 B5 D6 B5:2 G5:2  A5:3 G5 F#5:2 A5:2 "
        "G5 E5 C5 E5 G5 C6 E6:2  D6:2 C6 B5 A5:2 F#5:2  G5:2 B5 A5 G5:2 D5:2  F#5 G5 A5 B5 A5:2 "
        "r:2";
    const char* tuneB =
        "E5:3 G5:1 E5:2 C5:2  D5:3 F#5:1 A5:4  B5:3 A5:1 F#5:2 D5:2  E5:6 r:2 "
        "C5:2 E5:2 G5:2 C6:2  B5:2 A5:2 F#5:2 D5:2  G5:3 A5:1 B5:4  D5:6 r:2 "
        "E5:2 G5:2 C6:3 B5:1  A5:2 F#5:2 D5:4  F#5:2 B5:2 D6:3 C#6:1  B5:6 r:2 "
        "C6:2 B5:2 A5:2 E5:2  F#5:2 A5:2 D6:4  B5:3 A5:1 G5:4  F#5:2 E5:2 D5:2 r:2";
    static constexpr int kBassOctave[8] = {0, 0, 12, 0, 0, 0, 12, 0};
    static constexpr int kWalk[8] = {0, 0, 2, 2,
                                     1, 1, 2, 3};  // root, root, fifth, fifth, third ...
    static constexpr int kArpeggio[8] = {3, 4, 5, 6, 5, 4, 3, 4};
    uint32_t seed = 2000;
    for (int bar = 0; bar < song.bars(); ++bar) {
        const Chord c = ParseChord(chords[bar]);
        const float at = bar * 8.f;
        const bool a = bar < kA, b = !a && bar < kA + kB, lastBar = bar == song.bars() - 1;
        for (int k = 0; k < 3; ++k)
            song.Add(Pad(Hz(c.Tone(k) + 12), song.Seconds(8)), at, b ? 0.06f : 0.04f);
        for (int e = 0; e < 8; ++e) {
            const int note = a ? c.root - 12 + kBassOctave[e] : c.Tone(kWalk[e]) - 12;
            song.Add(Bass(Hz(note), song.Seconds(0.85f), true), at + e, 0.32f);
        }
        if (a) {
            for (int e = 1; e < 8; e += 2)
                for (int k = 0; k < 3; ++k)
                    song.Add(Pluck(Hz(c.Tone(k + 3)), 0.18f), at + e, 0.08f);
        } else {
            for (int e = 0; e < 8; ++e)
                song.Add(Pluck(Hz(c.Tone(kArpeggio[e])), 0.3f), at + e, b ? 0.09f : 0.12f);
        }
        song.Add(Kick(), at, 0.6f);
        song.Add(Kick(), at + 4, 0.6f);
        if (bar % 2 == 1) song.Add(Kick(), at + 3, 0.4f);
        song.Add(Snare(seed++), at + 2, 0.4f);
        song.Add(Snare(seed++), at + 6, 0.4f);
        if (lastBar)  // a fill into the loop
            for (int e : {3, 5, 7}) song.Add(Snare(seed++), at + e, 0.25f + 0.05f * e / 7);
        for (int e = 0; e < 8; ++e) song.Add(Hat(seed++, false), at + e, e % 2 ? 0.2f : 0.12f);
        if (b)  // the second section shakes where the first ticks
            for (int e = 1; e < 8; e += 2) song.Add(Hat(seed++, true), at + e, 0.18f);
    }
    song.Melody(tuneA, 0, [&](int midi, float at, float length) {
        song.Add(PulseLead(Hz(midi), song.Seconds(length) * 0.8f, 0.25f), at, 0.2f);
    });
    song.Melody(tuneB, kA * 8.f, [&](int midi, float at, float length) {
        song.Add(PulseLead(Hz(midi), song.Seconds(length) * 0.9f, 0.5f), at, 0.17f);
    });
    return song;
}

bool SameKey(const std::string& a, const char* b) {
    std::string lower;
    for (char ch : a) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    std::string other;
    for (const char* p = b; *p; ++p)
        other += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    return lower == other;
}

// A tune mixed a note a step, then finished a slice a step.
class TuneWork final : public TrackWork {
  public:
    TuneWork(const std::string& name, Song song)
        : song_(std::move(song)),
          finish_(name, kMusicRate, {LoudnessOf(name), true, kClipPeakDb, true}) {}
    bool Done() const override { return finish_.Done(); }
    void Step() override {
        if (!song_.Mixed())
            song_.MixNext();
        else
            finish_.Step(song_.out());
    }
    engine::AudioClip Clip() const override { return finish_.clip(); }

  private:
    Song song_;
    synth::SlicedFinish finish_;
};

// The one copy of each track that everything plays.
struct SharedTrack {
    std::once_flag once;
    engine::AudioClip clip;
};

// The music player matches keys in any letter case; so does this.
SharedTrack* SharedOf(const std::string& key) {
    static SharedTrack menu, game;
    if (SameKey(key, "MENU")) return &menu;
    if (SameKey(key, "GAME")) return &game;
    return nullptr;
}

}  // namespace

std::unique_ptr<TrackWork> MakeTrack(const std::string& key) {
    if (SameKey(key, "MENU")) return std::make_unique<TuneWork>("MENU", MenuTune());
    if (SameKey(key, "GAME")) return std::make_unique<TuneWork>("GAME", GameTune());
    return nullptr;
}

engine::AudioClip SynthesiseMusic(const std::string& key) {
    std::unique_ptr<TrackWork> work = MakeTrack(key);
    if (!work) return nullptr;
    work->Finish();
    return work->Clip();
}

engine::AudioClip MusicTrack(const std::string& key) {
    SharedTrack* shared = SharedOf(key);
    if (!shared) return nullptr;
    std::call_once(shared->once, [&] { shared->clip = SynthesiseMusic(key); });
    return shared->clip;
}

engine::AudioClip ShareTrack(const std::string& key, engine::AudioClip made) {
    SharedTrack* shared = SharedOf(key);
    if (!shared) return nullptr;
    std::call_once(shared->once, [&] { shared->clip = std::move(made); });
    return shared->clip;
}

}  // namespace content

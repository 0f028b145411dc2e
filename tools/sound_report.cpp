// Renders every synthesised clip and real plays of every mode to WAV and
// prints how loud each is, so that a changed sound can be checked against the
// mix before anyone has to listen for it: `make sound-report`.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "content/loudness.h"
#include "content/play_mix.h"
#include "content/sound_levels.h"
#include "content/sounds.h"
#include "content/synth.h"
#include "engine/log.h"
#include "tools/play_render.h"

namespace {

namespace fs = std::filesystem;
using content::Layer;

constexpr int kMixRate = 44100;

// WAV numbers are little-endian; writing the low byte first gives that on any host: 0x1234 goes
// out as 34 12.
void Put16(std::ofstream& f, uint16_t v) {
    f.put(char(v & 0xff)), f.put(char(v >> 8));
}
void Put32(std::ofstream& f, uint32_t v) {
    Put16(f, uint16_t(v & 0xffff)), Put16(f, uint16_t(v >> 16));
}

// Mono 16-bit PCM; a float signal over full scale is written clipped, as a
// device would play it.
bool WriteWav(const fs::path& path, const std::vector<float>& s, int rate) {
    std::ofstream f(path, std::ios::binary);
    if (!f) return false;
    // Two bytes a sample, one channel.
    const uint32_t bytes = static_cast<uint32_t>(s.size() * 2);
    // The RIFF size leaves out its own first 8 bytes: of the 44-byte header 36 remain, and the
    // sample data follows.
    f.write("RIFF", 4), Put32(f, 36 + bytes), f.write("WAVEfmt ", 8);
    // The format chunk is 16 bytes long: PCM, one channel, the sample rate, then bytes per second,
    // 88,200 at 44,100 Hz.
    Put32(f, 16), Put16(f, 1), Put16(f, 1), Put32(f, uint32_t(rate)), Put32(f, uint32_t(rate * 2));
    // Bytes per sample frame and bits per sample; both must change along with the byte rate if the
    // format does.
    Put16(f, 2), Put16(f, 16), f.write("data", 4), Put32(f, bytes);
    // The upper clamp stops one step short of full scale, because 1.0 would scale to 32768, which
    // does not fit 16 signed bits and would flip to the negative end. The lower end, -32768, does
    // fit; 0.5 becomes 16384.
    for (float v : s)
        Put16(f, uint16_t(int16_t(std::lround(std::clamp(v, -1.f, 32767.f / 32768.f) * 32768.f))));
    return bool(f);
}

// A gain of 0.5 gives about -6 dB; zero has no logarithm, so it gets the silence floor instead.
float Db(float gain) {
    return gain > 0 ? 20.f * std::log10(gain) : loudness::kSilence;
}

// Takes its own copy because nth_element reorders it. With an even count the upper of the two
// middle values is returned: 1, 2, 3, 4 gives 3.
float Median(std::vector<float> v) {
    if (v.empty()) return loudness::kSilence;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

using loudness::BandDb;

// Once set it stays set, so one miss anywhere in the report decides the exit code.
bool failed = false;
// Does more than pick a word: call it once for each row that should count towards the exit code.
const char* Verdict(bool ok) {
    failed |= !ok;
    return ok ? "ok" : "OFF TARGET";
}

void ReportClips(const fs::path& dir) {
    std::printf("%-14s %6s %8s %8s %8s %9s %9s %7s %9s %8s  %s\n", "clip", "secs", "peak",
                "true pk", "rms", "loud400", "integr", "volume", "in play", "target", "");
    for (const content::ClipLevel& level : content::ClipLevels()) {
        const engine::AudioClip clip = content::ClipByName(level.name);
        if (!clip) continue;
        const std::vector<float> s = loudness::ToFloat(*clip);
        WriteWav(dir / (std::string(level.name) + ".wav"), s, clip->sampleRate);
        const float truePeak = loudness::TruePeakDb(s);
        const float loud = loudness::MomentaryMax(s, clip->sampleRate);
        const float measured = level.music ? loudness::Integrated(s, clip->sampleRate) : loud;
        // The peak gets 0.05 dB of slack for rounding, the loudness 1 either way: a target of -16
        // accepts -17 to -15.
        const bool ok =
            truePeak <= content::kClipPeakDb + 0.05f && std::abs(measured - level.loudness) <= 1.f;
        // The in-play column adds the volume in dB to the measure, with volumes over 1 counted as
        // 1: -16 at volume 0.5 shows as about -22.
        std::printf("%-14s %6.2f %8.1f %8.1f %8.1f %9.1f %9.1f %7.2f %9.1f %8.1f  %s\n", level.name,
                    clip->Seconds(), loudness::PeakDb(s), truePeak, loudness::RmsDb(s), loud,
                    loudness::Integrated(s, clip->sampleRate), level.volume,
                    measured + Db(std::min(level.volume, 1.f)), level.loudness, Verdict(ok));
    }
    std::printf(
        "(dBFS, dBTP and LUFS; true pk: 4x oversampled; loud400: the loudest 400 ms; in play: the\n"
        " clip's measure at its volume; the target is on loud400 for effects and on the "
        "integrated\n"
        " loudness for music)\n");
}

// For reading only: no verdict is given here. Presence is the top band less the mids, so mids at
// -20 and a top at -32 print -12.0.
void ReportMusicBands() {
    std::printf("\n%-6s %10s %10s %10s %10s\n", "track", "<200 Hz", "200-2k", "2k-6k", "presence");
    for (const char* key : {"MENU", "GAME"}) {
        const engine::AudioClip clip = content::MusicTrack(key);
        const std::vector<float> s = loudness::ToFloat(*clip);
        const int r = clip->sampleRate;
        const float bass = BandDb(s, r, 40, 200), mids = BandDb(s, r, 200, 2000),
                    top = BandDb(s, r, 2000, 6000);
        std::printf("%-6s %10.1f %10.1f %10.1f %+9.1f dB\n", key, bass, mids, top, top - mids);
    }
}

// Seconds (of the whole ones) in which the signal reaches full scale.
int SecondsOverFullScale(const std::vector<float>& s, int rate) {
    int over = 0;
    // Steps through the signal a second at a time; the bound on the inner loop lets the last step
    // be shorter. 100,000 samples at 44,100 Hz make three steps, the last of 11,800 samples. The
    // rate must be above zero or the loop would not advance.
    for (size_t at = 0; at < s.size(); at += rate) {
        float m = 0;
        for (size_t i = at; i < std::min(s.size(), at + size_t(rate)); ++i)
            m = std::max(m, std::abs(s[i]));
        // Adds one for a step however many of its samples reach 1.0.
        over += m >= 1.f;
    }
    return over;
}

struct PlayCase {
    GameMode mode;
    uint64_t seed;
};
// The modes' plays as the autoplayer plays them: waves twice over, as they
// have the densest stretches, then each other mode once.
constexpr PlayCase kPlays[] = {{GameMode::WAVES, 7},
                               {GameMode::WAVES, 8},
                               {GameMode::BBIRDS_100, 7},
                               {GameMode::TIME_FOR_BIRDS, 7},
                               {GameMode::PASSING_TIME, 7}};

// maxWaves keeps its default of 0, so these plays run until they are lost. On failure the reason
// is printed here and callers need only stop.
std::optional<playrender::RecordedPlay> Record(const PlayCase& c, unsigned layers) {
    playrender::PlaySetup setup;
    setup.mode = c.mode;
    setup.seed = c.seed;
    setup.rate = kMixRate;
    setup.layers = layers;
    std::string error;
    auto play = playrender::RecordPlay(setup, error);
    if (!play) std::printf("OpenAL: %s; no play could be heard\n", error.c_str());
    return play;
}

// The shots' short-term loudness over the music's, in the 3 s windows where
// shots are heard at all.
float ShotsOverMusic(const std::vector<float>& shots, const std::vector<float>& music) {
    const std::vector<float> a = loudness::ShortTerm(shots, kMixRate),
                             b = loudness::ShortTerm(music, kMixRate);
    std::vector<float> margin;
    // Windows are paired by index, which holds only when both renders are of the same mode and
    // seed. Shots at -20 over music at -28 add a margin of 8; windows without shots would drag the
    // median down.
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] > -60.f) margin.push_back(a[i] - b[i]);
    return Median(margin);
}

void ReportPlays(const fs::path& dir) {
    std::printf(
        "\nReal plays, as `skarnel --headless --autoplay --mode M --seed N` plays them, heard "
        "through\nthe game's OpenAL code on a mono loopback device at %d Hz\n",
        kMixRate);
    std::printf("%-15s %4s %6s %7s %7s %8s %8s %9s %10s  %s\n", "mode", "seed", "secs", "shots/s",
                "cries/s", "peak", "true pk", "integr", "shots/mus", "");
    // Log lines would break up the table; the setting stays on for the rest of the run.
    engine::Log::Quiet(true);
    // Starting points for a running maximum and minimum: the floor for the loudest, and 0 for the
    // quietest, which any play below 0 LUFS replaces.
    float loudest = loudness::kSilence, quietest = 0;
    for (const PlayCase& c : kPlays) {
        // The same play is rendered three times, since the shots' margin over the music can only
        // be measured with each heard alone.
        auto mix = Record(c, content::kAllLayers);
        auto shots = Record(c, unsigned(Layer::Shots));
        auto music = Record(c, unsigned(Layer::Music));
        if (!mix || !shots || !music) return;
        const std::string name = mix->mode + "_" + std::to_string(c.seed);
        WriteWav(dir / ("play_" + name + ".wav"), mix->samples, kMixRate);
        // Shots and cries a second of play, from the dog's attack on.
        const float playing = std::max(1.f, mix->playTime);
        const float peak = loudness::PeakDb(mix->samples);
        const float integrated = loudness::Integrated(mix->samples, kMixRate);
        const float margin = ShotsOverMusic(shots->samples, music->samples);
        loudest = std::max(loudest, integrated);
        quietest = std::min(quietest, integrated);
        const bool ok = peak <= content::kMixPeakDb && margin >= content::kShotOverMusicLu &&
                        SecondsOverFullScale(mix->samples, kMixRate) == 0;
        std::printf("%-15s %4llu %6.1f %7.2f %7.2f %8.2f %8.2f %9.1f %+9.1f  %s\n",
                    mix->mode.c_str(), static_cast<unsigned long long>(c.seed), mix->Seconds(),
                    mix->Plays(Layer::Shots) / playing, mix->Plays(Layer::Birds) / playing, peak,
                    loudness::TruePeakDb(mix->samples), integrated, margin, Verdict(ok));
    }
    std::printf(
        "(peak: dBFS, held to <= %.0f; shots/mus: the shots' median short-term loudness over the "
        "music's, >= %+.0f LU)\n",
        content::kMixPeakDb, content::kShotOverMusicLu);
    // A play starting after a menu must not jump at the ear.
    const engine::AudioClip menu = content::MusicTrack("MENU");
    const float menuLufs = loudness::Integrated(loudness::ToFloat(*menu), menu->sampleRate);
    // The loudest play sets the jump, as the worst case: a menu at -20 and a loudest play at -14
    // give +6.0.
    std::printf(
        "menu music %.1f LUFS, plays %.1f to %.1f LUFS: the jump into a play is %+.1f LU "
        "(target <= %.0f)  %s\n",
        menuLufs, quietest, loudest, loudest - menuLufs, content::kMenuUnderPlayLu,
        Verdict(loudest - menuLufs <= content::kMenuUnderPlayLu));
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path dir = argc > 1 ? argv[1] : "sound-report";
    std::error_code ec;
    fs::create_directories(dir, ec);
    // A folder that already exists is no error, so a second run writes over the earlier files of
    // the same names.
    if (ec) {
        std::fprintf(stderr, "sound-report: cannot make %s: %s\n", dir.c_str(),
                     ec.message().c_str());
        // Kept apart from 1, which means the report ran but something was off target.
        return 2;
    }
    ReportClips(dir);
    ReportMusicBands();
    ReportPlays(dir);
    std::printf("\nWAV files in %s\n", dir.c_str());
    return failed ? 1 : 0;
}

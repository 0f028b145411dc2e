// Renders every synthesised clip and a simulated minute of play to WAV and
// prints how loud each is, so that a changed sound can be checked against the
// mix before anyone has to listen for it: `make sound-report`.
#include <AL/alext.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "content/loudness.h"
#include "content/play_mix.h"
#include "content/sound_levels.h"
#include "content/sounds.h"
#include "content/synth.h"
#include "engine/log.h"
#include "platform/openal/openal_backend.h"

namespace {

namespace fs = std::filesystem;
using content::Layer;

constexpr int kMixRate = 44100;
constexpr float kMixSeconds = 60.f;
constexpr uint32_t kMixSeed = 7;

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
    const uint32_t bytes = static_cast<uint32_t>(s.size() * 2);
    f.write("RIFF", 4), Put32(f, 36 + bytes), f.write("WAVEfmt ", 8);
    Put32(f, 16), Put16(f, 1), Put16(f, 1), Put32(f, uint32_t(rate)), Put32(f, uint32_t(rate * 2));
    Put16(f, 2), Put16(f, 16), f.write("data", 4), Put32(f, bytes);
    for (float v : s)
        Put16(f, uint16_t(int16_t(std::lround(std::clamp(v, -1.f, 32767.f / 32768.f) * 32768.f))));
    return bool(f);
}

float Db(float gain) {
    return gain > 0 ? 20.f * std::log10(gain) : loudness::kSilence;
}

// A level for the table; a stem silent most of the time has no median.
std::string Level(float lufs) {
    if (lufs <= loudness::kSilence) return "silent";
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", lufs);
    return text;
}

float Median(std::vector<float> v) {
    if (v.empty()) return loudness::kSilence;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

using loudness::BandDb;

bool failed = false;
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
        const bool ok =
            truePeak <= content::kClipPeakDb + 0.05f && std::abs(measured - level.loudness) <= 1.f;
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

// The same play rendered by the game's own OpenAL code: a pool of voices in
// rotation for the effects and one looping voice for the music.
std::vector<float> RenderThroughOpenAl(const std::vector<content::MixEvent>& events, bool limiter) {
    if (alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback") != ALC_TRUE) return {};
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
        alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(
        alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (!open || !render) return {};
    ALCdevice* device = open(nullptr);
    if (!device) return {};
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                                 ALC_MONO_SOFT,
                                 ALC_FORMAT_TYPE_SOFT,
                                 ALC_FLOAT_SOFT,
                                 ALC_FREQUENCY,
                                 kMixRate,
                                 ALC_OUTPUT_LIMITER_SOFT,
                                 limiter ? ALC_TRUE : ALC_FALSE,
                                 0};
    openal::OpenAlAudio audio(device, attributes);
    if (!audio.available()) return {};
    constexpr int kPool = 20;
    std::vector<engine::VoiceId> pool;
    for (int i = 0; i < kPool; ++i) pool.push_back(audio.CreateVoice());
    const engine::VoiceId music = audio.CreateVoice();
    std::vector<float> out(static_cast<size_t>(kMixSeconds * kMixRate), 0.f);
    size_t done = 0;
    int next = 0;
    auto renderTo = [&](size_t end) {
        end = std::min(end, out.size());
        if (end > done) render(device, out.data() + done, static_cast<ALCsizei>(end - done));
        done = std::max(done, end);
    };
    for (const content::MixEvent& e : events) {
        renderTo(static_cast<size_t>(std::lround(e.atSeconds * kMixRate)));
        const engine::VoiceId v = e.loop ? music : pool[next = (next + 1) % kPool];
        audio.Play(v, e.clip, e.pitch, e.volume, e.loop);
    }
    renderTo(out.size());
    return out;
}

// Seconds (of the whole ones) in which the signal reaches full scale.
int SecondsOverFullScale(const std::vector<float>& s) {
    int over = 0;
    for (size_t at = 0; at < s.size(); at += kMixRate) {
        float m = 0;
        for (size_t i = at; i < std::min(s.size(), at + kMixRate); ++i)
            m = std::max(m, std::abs(s[i]));
        over += m >= 1.f;
    }
    return over;
}

void ReportMix(const fs::path& dir) {
    const std::vector<content::MixEvent> events = content::TypicalPlay(kMixSeconds, kMixSeed);
    struct Stem {
        const char* name;
        unsigned layers;
    };
    const Stem stems[] = {{"music", unsigned(Layer::Music)},
                          {"shots", unsigned(Layer::Shots)},
                          {"birds", unsigned(Layer::Birds)},
                          {"dog", unsigned(Layer::Dog)},
                          {"mix", content::kAllLayers}};
    std::printf(
        "\nA simulated minute of play (seed %u): music, 7 birds every 3-8 s, a shot every 0.5-1.2 "
        "s, the dog\n",
        kMixSeed);
    std::printf("%-6s %8s %9s %11s %11s\n", "stem", "peak", "integr", "short med", "short max");
    std::vector<float> musicShort, shotShort;
    std::vector<float> mix;
    for (const Stem& stem : stems) {
        std::vector<float> s = content::Mixdown(events, kMixSeconds, kMixRate, stem.layers);
        WriteWav(dir / (std::string("play_") + stem.name + ".wav"), s, kMixRate);
        std::vector<float> st = loudness::ShortTerm(s, kMixRate);
        const float top = st.empty() ? loudness::kSilence : *std::max_element(st.begin(), st.end());
        std::printf("%-6s %8.1f %9.1f %11s %11s\n", stem.name, loudness::PeakDb(s),
                    loudness::Integrated(s, kMixRate), Level(Median(st)).c_str(),
                    Level(top).c_str());
        if (stem.layers == unsigned(Layer::Music)) musicShort = st;
        if (stem.layers == unsigned(Layer::Shots)) shotShort = st;
        if (stem.layers == content::kAllLayers) mix = std::move(s);
    }
    std::vector<float> margin;
    for (size_t i = 0; i < std::min(musicShort.size(), shotShort.size()); ++i)
        margin.push_back(shotShort[i] - musicShort[i]);
    const float least = margin.empty() ? 0.f : *std::min_element(margin.begin(), margin.end());
    std::printf(
        "shots over music, short-term: median %+.1f LU, least %+.1f LU (target >= %+.0f)  %s\n",
        Median(margin), least, content::kShotOverMusicLu,
        Verdict(least >= content::kShotOverMusicLu));
    const float peak = loudness::PeakDb(mix);
    std::printf("mix peak %.1f dBFS, %d of %d s at full scale (target peak <= %.0f dBFS)  %s\n",
                peak, SecondsOverFullScale(mix), int(kMixSeconds), content::kMixPeakDb,
                Verdict(peak <= content::kMixPeakDb));

    engine::Log::Quiet(true);
    const std::vector<float> plain = RenderThroughOpenAl(events, false);
    const std::vector<float> limited = RenderThroughOpenAl(events, true);
    if (plain.empty() || limited.empty()) {
        std::printf(
            "OpenAL: no loopback device here; the mix above is the game's own arithmetic only\n");
        return;
    }
    WriteWav(dir / "play_openal.wav", limited, kMixRate);
    // The limiter looks ahead, so its render lags the plain one: line them up
    // first, then see how far the limited render falls under the plain one in
    // 10 ms windows that are not near silence.
    size_t lag = 0;
    double best = 1e30;
    for (size_t d = 0; d < kMixRate / 50; ++d) {
        double diff = 0;
        for (size_t i = 0; i + d < plain.size() && i < size_t(kMixRate); ++i)
            diff += std::abs(double(limited[i + d]) - plain[i]);
        if (diff < best) best = diff, lag = d;
    }
    float ducked = 0;
    const size_t w = kMixRate / 100;
    for (size_t at = 0; at + w + lag <= plain.size(); at += w) {
        const float a = loudness::RmsDb({plain.data() + at, w}),
                    b = loudness::RmsDb({limited.data() + at + lag, w});
        if (a > -60.f) ducked = std::max(ducked, a - b);
    }
    std::printf(
        "OpenAL render: peak %.1f dBFS, integrated %.1f LUFS, %d s at full scale; the limiter "
        "ducks by %.2f dB\n",
        loudness::PeakDb(plain), loudness::Integrated(plain, kMixRate), SecondsOverFullScale(plain),
        ducked);
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path dir = argc > 1 ? argv[1] : "sound-report";
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "sound-report: cannot make %s: %s\n", dir.c_str(),
                     ec.message().c_str());
        return 2;
    }
    ReportClips(dir);
    ReportMusicBands();
    ReportMix(dir);
    std::printf("\nWAV files in %s\n", dir.c_str());
    return failed ? 1 : 0;
}

// The synthesised sounds and music, checked the way an ear would notice a
// fault: clipping, offset, clicks, wrong length, a missing burst, a loop seam.
#include "content/sounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr float kFull = 32767.f;

struct Effect {
    const char* name;
    engine::AudioClip content::SoundBank::*clip;
    int bursts;  // separate sounds heard in a row: 0 when not a matter of the design
};

const Effect kEffects[] = {
    {"shot", &content::SoundBank::shot, 1},
    {"bird0", &content::SoundBank::bird0, 0},
    {"bird1", &content::SoundBank::bird1, 0},
    {"bird2", &content::SoundBank::bird2, 0},
    {"dogBark", &content::SoundBank::dogBark, 2},
    {"dogLaughter", &content::SoundBank::dogLaughter, 0},
    {"dogPain", &content::SoundBank::dogPain, 0},
    {"gunReload", &content::SoundBank::gunReload, 2},
    {"menuClick", &content::SoundBank::menuClick, 1},
    {"menuClickLock", &content::SoundBank::menuClickLock, 0},
    {"lock", &content::SoundBank::lock, 0},
    {"curtain", &content::SoundBank::curtain, 1},
};

float Peak(const engine::AudioClipData& c) {
    int m = 0;
    for (int16_t s : c.samples) m = std::max(m, std::abs(int(s)));
    return m / kFull;
}

float Mean(const engine::AudioClipData& c) {
    double sum = 0;
    for (int16_t s : c.samples) sum += s;
    return static_cast<float>(sum / c.samples.size() / kFull);
}

// Loudness in 10 ms windows.
std::vector<float> Envelope(const engine::AudioClipData& c) {
    const size_t window = c.sampleRate / 100;
    std::vector<float> env;
    for (size_t at = 0; at + window <= c.samples.size(); at += window) {
        double sum = 0;
        for (size_t i = at; i < at + window; ++i) sum += double(c.samples[i]) * c.samples[i];
        env.push_back(static_cast<float>(std::sqrt(sum / window) / kFull));
    }
    return env;
}

// Bursts of sound separated by near silence, with hysteresis so that the
// ripple of a single sound is not counted twice.
int CountBursts(const engine::AudioClipData& c) {
    const std::vector<float> env = Envelope(c);
    const float top = *std::max_element(env.begin(), env.end());
    int bursts = 0;
    bool inside = false;
    for (float e : env) {
        if (!inside && e > 0.3f * top) inside = true, ++bursts;
        else if (inside && e < 0.05f * top) inside = false;
    }
    return bursts;
}

void ExpectCleanClip(const engine::AudioClipData& c) {
    ASSERT_FALSE(c.samples.empty());
    EXPECT_TRUE(c.sampleRate == 22050 || c.sampleRate == 44100) << c.sampleRate;
    const float peak = Peak(c);
    EXPECT_GT(peak, 0.5f) << "not normalised";
    EXPECT_LT(peak, 0.999f) << "clipped";
    EXPECT_LT(std::abs(Mean(c)), 0.005f) << "DC offset";
}

class Clip : public ::testing::TestWithParam<Effect> {};

TEST_P(Clip, IsAShortCleanNamedClip) {
    const engine::AudioClip& clip = content::Sounds().*GetParam().clip;
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->name, GetParam().name);
    ExpectCleanClip(*clip);
    EXPECT_LT(clip->Seconds(), 3.f);
    // Starting or stopping at a loud sample is heard as a click.
    EXPECT_LT(std::abs(clip->samples.front()) / kFull, 0.01f);
    EXPECT_LT(std::abs(clip->samples.back()) / kFull, 0.01f);
    if (GetParam().bursts > 0) {
        EXPECT_EQ(CountBursts(*clip), GetParam().bursts);
    }
}

INSTANTIATE_TEST_SUITE_P(SoundEffects, Clip, ::testing::ValuesIn(kEffects),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SoundBank, IsSynthesisedOnceAndShared) {
    const content::SoundBank& a = content::Sounds();
    const content::SoundBank& b = content::Sounds();
    EXPECT_EQ(&a, &b);
    EXPECT_EQ(a.shot, b.shot);
}

TEST(SoundBank, EveryEffectIsItsOwnSound) {
    const content::SoundBank& bank = content::Sounds();
    for (size_t i = 0; i < std::size(kEffects); ++i)
        for (size_t j = i + 1; j < std::size(kEffects); ++j)
            EXPECT_NE((bank.*kEffects[i].clip)->samples, (bank.*kEffects[j].clip)->samples)
                << kEffects[i].name << " and " << kEffects[j].name;
}

TEST(SoundBank, TheShotIsASharpCrack) {
    // Most of its energy lands in the first 60 ms; a slow swell would not read as a shot.
    const std::vector<float> env = Envelope(*content::Sounds().shot);
    double early = 0, total = 0;
    for (size_t i = 0; i < env.size(); ++i) (i < 6 ? early : total) += env[i] * env[i];
    total += early;
    EXPECT_GT(early / total, 0.6);
    EXPECT_EQ(std::max_element(env.begin(), env.end()) - env.begin(), 0);
}

TEST(SoundBank, TheLaughterIsASeriesOfSnickers) {
    EXPECT_GE(CountBursts(*content::Sounds().dogLaughter), 3);
}

class Track : public ::testing::TestWithParam<const char*> {};

TEST_P(Track, IsACleanTrackOfTheRightLength) {
    const engine::AudioClip clip = content::MusicTrack(GetParam());
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->name, GetParam());
    ExpectCleanClip(*clip);
    EXPECT_GE(clip->Seconds(), 16.f);
    EXPECT_LE(clip->Seconds(), 32.f);
    EXPECT_EQ(content::MusicTrack(GetParam()), clip) << "synthesised again";
}

TEST_P(Track, LoopsWithoutASeam) {
    const engine::AudioClip clip = content::MusicTrack(GetParam());
    ASSERT_NE(clip, nullptr);
    const std::vector<int16_t>& s = clip->samples;
    const size_t n = s.size();
    ASSERT_GT(n, 3u);
    // How far each sample strays from the line through the two before it.
    // Music is smooth at that scale; a seam is a jump far off the line.
    auto stray = [&](size_t i) {
        const float a = s[(i + n - 2) % n], b = s[(i + n - 1) % n], c = s[i];
        return std::abs(c - (2 * b - a)) / kFull;
    };
    std::vector<float> inside;
    for (size_t i = 2; i < n; ++i) inside.push_back(stray(i));
    // The seam must be no rougher than nine in ten samples of the track; a
    // clip cut off mid-note strays further than almost every sample.
    const size_t p90 = inside.size() * 9 / 10;
    std::nth_element(inside.begin(), inside.begin() + p90, inside.end());
    EXPECT_LE(stray(0), inside[p90]);
    EXPECT_LE(stray(1), inside[p90]);
    // The level carries on across the seam too.
    const size_t w = clip->sampleRate / 50;
    auto rms = [&](size_t from) {
        double sum = 0;
        for (size_t i = 0; i < w; ++i) sum += double(s[(from + i) % n]) * s[(from + i) % n];
        return std::sqrt(sum / w);
    };
    EXPECT_GT(rms(n - w), 0.02 * kFull) << "the loop fades out before its end";
}

INSTANTIATE_TEST_SUITE_P(SoundMusic, Track, ::testing::Values("MENU", "GAME"),
                         [](const auto& info) { return std::string(info.param); });

TEST(SoundMusicKeys, KeysAreMatchedInAnyCaseAndOthersHaveNoTrack) {
    EXPECT_EQ(content::MusicTrack("menu"), content::MusicTrack("MENU"));
    EXPECT_NE(content::MusicTrack("MENU"), content::MusicTrack("GAME"));
    EXPECT_EQ(content::MusicTrack(""), nullptr);
    EXPECT_EQ(content::MusicTrack("SCORES"), nullptr);
}

TEST(SoundMusicKeys, TheGameTuneIsLivelierThanTheMenuTune) {
    // Livelier: more notes struck per second, counted as rises in loudness.
    auto onsetsPerSecond = [](const engine::AudioClipData& c) {
        const std::vector<float> env = Envelope(c);
        int onsets = 0;
        for (size_t i = 1; i < env.size(); ++i) onsets += env[i] > env[i - 1] * 1.25f + 0.005f;
        return onsets / c.Seconds();
    };
    EXPECT_GT(onsetsPerSecond(*content::MusicTrack("GAME")), 1.3f * onsetsPerSecond(*content::MusicTrack("MENU")));
}

}  // namespace

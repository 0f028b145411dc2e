// The synthesised sounds and music, checked the way an ear would notice a
// fault: clipping, offset, clicks, wrong length, a missing burst, a loop seam,
// a level that does not fit the mix.
#include "content/sounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "content/loudness.h"
#include "content/sound_levels.h"
#include "content/synth.h"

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
        if (!inside && e > 0.3f * top)
            inside = true, ++bursts;
        else if (inside && e < 0.05f * top)
            inside = false;
    }
    return bursts;
}

const content::ClipLevel& LevelOf(const std::string& name) {
    for (const content::ClipLevel& l : content::ClipLevels())
        if (l.name == name) return l;
    ADD_FAILURE() << name << " has no level";
    return content::ClipLevels()[0];
}

// As loud as the mix wants it, and with room above its peak.
void ExpectCleanClip(const engine::AudioClipData& c) {
    ASSERT_FALSE(c.samples.empty());
    EXPECT_TRUE(c.sampleRate == 22050 || c.sampleRate == 44100) << c.sampleRate;
    const content::ClipLevel& level = LevelOf(c.name);
    const std::vector<float> s = loudness::ToFloat(c);
    // Between the samples too: a clip with room at its samples can still
    // overshoot full scale once resampled to another pitch or rate.
    EXPECT_LE(loudness::TruePeakDb(s), content::kClipPeakDb + 0.05f) << "no headroom";
    const float loud = level.music ? loudness::Integrated(s, c.sampleRate)
                                   : loudness::MomentaryMax(s, c.sampleRate);
    EXPECT_NEAR(loud, level.loudness, 1.f) << "off its level";
    EXPECT_LT(std::abs(Mean(c)), 0.005f) << "DC offset";
}

// Every place where the sound stops, inside the clip (a syllable ending in a
// gap) or at its end: the 5 ms after it are silent, the sample before is not.
std::vector<size_t> Stops(const std::vector<int16_t>& s, int rate) {
    const size_t gap = rate / 200;
    std::vector<size_t> stops;
    size_t quietSince = s.size();
    for (size_t i = 0; i < s.size(); ++i) {
        if (std::abs(s[i]) > 2) {
            quietSince = s.size();
            continue;
        }
        if (quietSince == s.size()) quietSince = i;
        if (i - quietSince + 1 == gap && quietSince > 0) stops.push_back(quietSince);
    }
    if (quietSince == s.size()) stops.push_back(s.size());  // sounding up to the last sample
    return stops;
}

// A sound that fades is quiet in its last millisecond; one cut off is not.
void ExpectNoTicks(const engine::AudioClipData& c) {
    const std::vector<int16_t>& s = c.samples;
    std::vector<int> steps;
    for (size_t i = 1; i < s.size(); ++i)
        if (std::abs(s[i]) > 2 || std::abs(s[i - 1]) > 2)
            steps.push_back(std::abs(s[i] - s[i - 1]));
    ASSERT_FALSE(steps.empty());
    std::nth_element(steps.begin(), steps.begin() + steps.size() / 2, steps.end());
    const int ordinary = steps[steps.size() / 2];
    // The drop to silence after the last sample is a step like any other.
    EXPECT_LE(std::abs(s.back()), ordinary) << "ends on a jump";
    const std::vector<float> env = Envelope(c);
    const float loudest = *std::max_element(env.begin(), env.end()) * kFull;
    const size_t ms = c.sampleRate / 1000;
    for (size_t stop : Stops(s, c.sampleRate)) {
        if (stop < ms) continue;
        double sum = 0;
        for (size_t i = stop - ms; i < stop; ++i) sum += double(s[i]) * s[i];
        EXPECT_LT(std::sqrt(sum / ms), 0.01 * loudest)
            << "cut off at " << 1000.0 * stop / c.sampleRate << " ms";
    }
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
    ExpectNoTicks(*clip);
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
    // Most of its energy lands in the first 100 ms, the loudest of it in the
    // first 20; a slow swell would not read as a shot, whatever its echo does.
    const std::vector<float> env = Envelope(*content::Sounds().shot);
    double early = 0, total = 0;
    for (size_t i = 0; i < env.size(); ++i) (i < 10 ? early : total) += env[i] * env[i];
    total += early;
    EXPECT_GT(early / total, 0.6);
    EXPECT_LE(std::max_element(env.begin(), env.end()) - env.begin(), 1);
}

TEST(SoundBank, SynthesisIsTheSameEveryTimeAndOnAnyThread) {
    const content::SoundBank& shared = content::Sounds();
    content::SoundBank elsewhere;
    std::thread([&] { elsewhere = content::SynthesiseSounds(); }).join();
    for (const Effect& e : kEffects) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ((shared.*e.clip)->samples, (elsewhere.*e.clip)->samples);
    }
    engine::AudioClip menu;
    std::thread([&] { menu = content::SynthesiseMusic("MENU"); }).join();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->samples, content::MusicTrack("MENU")->samples);
}

// Made a step at a time, the bank is the same bank: no effect is one step
// with its levelling, and none is left out.
TEST(SoundBank, MadeInStepsItIsTheSameBank) {
    const content::SoundBank& shared = content::Sounds();
    content::BankWork work;
    size_t steps = 0;
    while (!work.Done()) {
        work.Step();
        ASSERT_LT(++steps, 10000u);
    }
    EXPECT_GE(steps, 3 * std::size(kEffects));
    for (const Effect& e : kEffects) {
        SCOPED_TRACE(e.name);
        ASSERT_NE(work.bank.*e.clip, nullptr);
        EXPECT_EQ((work.bank.*e.clip)->name, e.name);
        EXPECT_EQ((work.bank.*e.clip)->samples, (shared.*e.clip)->samples);
    }
    work.Step();  // nothing once done
    EXPECT_TRUE(work.Done());
}

TEST(SoundBank, TheLaughterIsASeriesOfSnickers) {
    EXPECT_GE(CountBursts(*content::Sounds().dogLaughter), 3);
}

class Track : public ::testing::TestWithParam<const char*> {};

using loudness::BandDb;

TEST_P(Track, IsACleanTrackOfTheRightLength) {
    const engine::AudioClip clip = content::MusicTrack(GetParam());
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->name, GetParam());
    ExpectCleanClip(*clip);
    EXPECT_GE(clip->Seconds(), 16.f);
    // The game's track is heard for minutes on end: it must not come round
    // twice a minute.
    if (clip->name == "GAME") {
        EXPECT_GE(clip->Seconds(), 60.f);
    }
    EXPECT_LE(clip->Seconds(), 90.f);
    EXPECT_EQ(content::MusicTrack(GetParam()), clip) << "synthesised again";
}

TEST_P(Track, HasPresenceThatSmallSpeakersPlay) {
    // Phone and laptop speakers play little under 200 Hz; what carries the
    // music there is its 200 Hz to 6 kHz, the 2 to 6 kHz not far under the mids.
    const engine::AudioClip clip = content::MusicTrack(GetParam());
    ASSERT_NE(clip, nullptr);
    const std::vector<float> s = loudness::ToFloat(*clip);
    const float mids = BandDb(s, clip->sampleRate, 200, 2000);
    EXPECT_GT(BandDb(s, clip->sampleRate, 2000, 6000), mids - 15.f);
    EXPECT_GT(mids, BandDb(s, clip->sampleRate, 40, 200) - 6.f)
        << "the bass has no harmonics above 200 Hz";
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
    EXPECT_GT(rms(n - w),
              0.15 * std::pow(10.0, loudness::RmsDb(loudness::ToFloat(*clip)) / 20) * kFull)
        << "the loop fades out before its end";
}

INSTANTIATE_TEST_SUITE_P(SoundMusic, Track, ::testing::Values("MENU", "GAME"),
                         [](const auto& info) { return std::string(info.param); });

TEST(SoundMusicKeys, KeysAreMatchedInAnyCaseAndOthersHaveNoTrack) {
    EXPECT_EQ(content::MusicTrack("menu"), content::MusicTrack("MENU"));
    EXPECT_NE(content::MusicTrack("MENU"), content::MusicTrack("GAME"));
    EXPECT_EQ(content::MusicTrack(""), nullptr);
    EXPECT_EQ(content::MusicTrack("SCORES"), nullptr);
}

// The two tracks made a step at a time, the steps of one between the steps of
// the other: each is the track made in one go, so no step leans on what
// another track's step left behind.
TEST(SoundMusicKeys, MadeInStepsTheTracksAreTheSameTracks) {
    std::unique_ptr<content::TrackWork> menu = content::MakeTrack("menu"),
                                        game = content::MakeTrack("GAME");
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(content::MakeTrack("SCORES"), nullptr);
    size_t menuSteps = 0, gameSteps = 0;
    while (!menu->Done() || !game->Done()) {
        EXPECT_EQ(menu->Clip() != nullptr, menu->Done()) << "a clip only once done";
        if (!menu->Done()) menu->Step(), ++menuSteps;
        if (!game->Done()) game->Step(), ++gameSteps;
        ASSERT_LT(menuSteps + gameSteps, 100000u);
    }
    const engine::AudioClip menuClip = content::MusicTrack("MENU"),
                            gameClip = content::MusicTrack("GAME");
    ASSERT_NE(menu->Clip(), nullptr);
    ASSERT_NE(game->Clip(), nullptr);
    EXPECT_EQ(menu->Clip()->samples, menuClip->samples);
    EXPECT_EQ(game->Clip()->samples, gameClip->samples);
    EXPECT_EQ(game->Clip()->name, "GAME");
    // Every bar's notes and every slice of the levelling are steps of their own.
    EXPECT_GT(menuSteps, 8u * 8 + menuClip->samples.size() / synth::SlicedFinish::kSlice);
    EXPECT_GT(gameSteps, 36u * 8 + gameClip->samples.size() / synth::SlicedFinish::kSlice);
}

// The menu's tune plays alone and must reach a play's loudness (whole plays
// are measured against it in tests/tools); the game's sits under the shots.
TEST(SoundMusicKeys, TheMenuTuneIsLouderThanTheGameTune) {
    const engine::AudioClip menu = content::MusicTrack("MENU"), game = content::MusicTrack("GAME");
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(game, nullptr);
    EXPECT_GT(loudness::Integrated(loudness::ToFloat(*menu), menu->sampleRate) +
                  20 * std::log10(LevelOf("MENU").volume),
              loudness::Integrated(loudness::ToFloat(*game), game->sampleRate) +
                  20 * std::log10(LevelOf("GAME").volume) + 6.f);
}

TEST(SoundMusicKeys, TheGameTuneIsLivelierThanTheMenuTune) {
    // Livelier: more notes struck per second, counted as rises in loudness.
    auto onsetsPerSecond = [](const engine::AudioClipData& c) {
        const std::vector<float> env = Envelope(c);
        int onsets = 0;
        for (size_t i = 1; i < env.size(); ++i) onsets += env[i] > env[i - 1] * 1.25f + 0.005f;
        return onsets / c.Seconds();
    };
    EXPECT_GT(onsetsPerSecond(*content::MusicTrack("GAME")),
              1.3f * onsetsPerSecond(*content::MusicTrack("MENU")));
}

}  // namespace

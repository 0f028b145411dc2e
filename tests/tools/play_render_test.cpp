// Real plays, heard through the game's OpenAL code: the render is of the very
// play the command line plays, the sum of a play stays under the ceiling,
// and a play starting after a menu does not jump at the ear.
#include "tools/play_render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

#include "content/loudness.h"
#include "content/sound_levels.h"
#include "content/sounds.h"
#include "support/run_command.h"

namespace {

using content::Layer;

// Two waves, then the autoplayer stops and the third is lost: a play of
// about 80 s, with the dog barking over the shots at each wave's start.
playrender::PlaySetup ShortPlay(uint64_t seed, unsigned layers = content::kAllLayers) {
    playrender::PlaySetup setup;
    setup.mode = GameMode::WAVES;
    setup.seed = seed;
    setup.maxWaves = 2;
    setup.layers = layers;
    return setup;
}

playrender::RecordedPlay Record(const playrender::PlaySetup& setup) {
    std::string error;
    auto play = playrender::RecordPlay(setup, error);
    // No loopback device means no check at all: that is a failure, not a pass.
    EXPECT_TRUE(play) << error;
    return play ? *play : playrender::RecordedPlay{};
}

nlohmann::json CommandLinePlay(uint64_t seed) {
    const testing_support::CommandResult r = testing_support::RunCommand(
        std::string(SKARNEL_BINARY) + " --headless --autoplay --mode WAVES --max-waves 2 --seed " +
        std::to_string(seed) + " 2>/dev/null");
    EXPECT_EQ(r.exitCode, 0);
    return nlohmann::json::parse(r.out, nullptr, false);
}

class ShortPlayHeard : public ::testing::TestWithParam<uint64_t> {};

// Sounds must change nothing of the play: the render is worth its checks
// only while it is of the play a seed gives everywhere else.
TEST_P(ShortPlayHeard, IsThePlayTheCommandLinePlays) {
    const playrender::RecordedPlay play = Record(ShortPlay(GetParam()));
    const nlohmann::json line = CommandLinePlay(GetParam());
    ASSERT_TRUE(line.is_object());
    EXPECT_EQ(play.mode, line["mode"]);
    EXPECT_EQ(play.score, line["score"]);
    EXPECT_EQ(play.allShots, line["allShots"]);
    EXPECT_EQ(play.frames, line["frames"]);
    // Every frame rendered its share, and the tail after the game over.
    EXPECT_NEAR(play.Seconds(), play.frames / 60.0 + 1.0, 0.01);
    // The shots heard are the shots fired; the birds cried, the music played.
    EXPECT_EQ(play.Plays(Layer::Shots), play.allShots);
    EXPECT_GT(play.Plays(Layer::Birds), 0);
    EXPECT_EQ(play.plays.count("GAME"), 1u);
}

// The mono sum is the worst case: a stereo device splits a centred voice.
TEST_P(ShortPlayHeard, StaysUnderTheCeilingWithTheShotsOverTheMusic) {
    const playrender::RecordedPlay play = Record(ShortPlay(GetParam()));
    ASSERT_GT(play.samples.size(), 0u);
    EXPECT_LE(loudness::PeakDb(play.samples), content::kMixPeakDb);

    const std::vector<float> shots =
        loudness::ShortTerm(Record(ShortPlay(GetParam(), unsigned(Layer::Shots))).samples, 44100);
    const std::vector<float> music =
        loudness::ShortTerm(Record(ShortPlay(GetParam(), unsigned(Layer::Music))).samples, 44100);
    ASSERT_EQ(shots.size(), music.size());
    // Shots come and go (none in the walk-in, few as a wave ends): the
    // typical 3 s with shots in them is what the ear goes by.
    std::vector<float> margin;
    for (size_t i = 0; i < shots.size(); ++i)
        if (shots[i] > -60.f) margin.push_back(shots[i] - music[i]);
    ASSERT_GT(margin.size(), 10u);
    std::nth_element(margin.begin(), margin.begin() + margin.size() / 2, margin.end());
    EXPECT_GE(margin[margin.size() / 2], content::kShotOverMusicLu);
}

INSTANTIATE_TEST_SUITE_P(Seeds, ShortPlayHeard, ::testing::Values(7u, 8u),
                         [](const auto& info) { return "seed" + std::to_string(info.param); });

// A hundred birds: a play as dense as any, and short.
TEST(PlayLoudness, IsWithinReachOfTheMenuMusic) {
    playrender::PlaySetup setup;
    setup.mode = GameMode::BBIRDS_100;
    const playrender::RecordedPlay play = Record(setup);
    const engine::AudioClip menu = content::MusicTrack("MENU");
    ASSERT_NE(menu, nullptr);
    const float menuLufs = loudness::Integrated(loudness::ToFloat(*menu), menu->sampleRate);
    EXPECT_LE(loudness::Integrated(play.samples, play.rate) - menuLufs, content::kMenuUnderPlayLu);
}

// Each layer heard alone is its part of the whole: the muted sounds played
// on unheard (so the play was the same), and nothing was lost or doubled.
// The curtain's swoosh is left out: its pitch is new in every run.
TEST(PlayLayers, AddUpToTheWholePlay) {
    const unsigned shots = unsigned(Layer::Shots),
                   rest = unsigned(Layer::Music) | unsigned(Layer::Birds) | unsigned(Layer::Dog);
    playrender::PlaySetup setup = ShortPlay(7);
    setup.maxWaves = 1;
    setup.layers = shots | rest;
    const playrender::RecordedPlay whole = Record(setup);
    std::vector<double> sum(whole.samples.size(), 0.0);
    for (unsigned layers : {shots, rest}) {
        setup.layers = layers;
        const playrender::RecordedPlay part = Record(setup);
        ASSERT_EQ(part.samples.size(), whole.samples.size());
        for (size_t i = 0; i < sum.size(); ++i) sum[i] += part.samples[i];
    }
    double worst = 0;
    for (size_t i = 0; i < sum.size(); ++i)
        worst = std::max(worst, std::abs(sum[i] - whole.samples[i]));
    EXPECT_LT(worst, 1e-4);
    EXPECT_GT(loudness::PeakDb(whole.samples), -20.f) << "the play was heard at all";
}

}  // namespace

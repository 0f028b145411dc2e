// Loudness against values worked out by hand from the K-weighting and the gates.
#include "content/loudness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

std::vector<float> Tone(float hz, float amplitude, float seconds, int rate) {
    std::vector<float> s(static_cast<size_t>(seconds * rate));
    for (size_t i = 0; i < s.size(); ++i)
        s[i] =
            amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * hz * double(i) / rate));
    return s;
}

struct RateCase {
    const char* name;
    int rate;
};

class AtRate : public ::testing::TestWithParam<RateCase> {};

TEST_P(AtRate, AFullScaleTone) {
    // A 997 Hz sine at full scale reads -3.01 LUFS; the filter barely touches 1 kHz.
    const int rate = GetParam().rate;
    const std::vector<float> s = Tone(997, 1.f, 5.f, rate);
    EXPECT_NEAR(loudness::Integrated(s, rate), -3.01f, 0.1f);
    EXPECT_NEAR(loudness::MomentaryMax(s, rate), -3.01f, 0.1f);
    EXPECT_NEAR(loudness::PeakDb(s), 0.f, 0.01f);
    EXPECT_NEAR(loudness::RmsDb(s), -3.01f, 0.02f);
    // The shelf lifts the top by 3 to 4 dB; the high-pass takes the lowest bass away.
    EXPECT_NEAR(loudness::Integrated(Tone(8000, 1.f, 2.f, rate), rate), -3.01f + 3.5f, 0.4f);
    EXPECT_LT(loudness::Integrated(Tone(25, 1.f, 2.f, rate), rate), -3.01f - 5.f);
}

INSTANTIATE_TEST_SUITE_P(Loudness, AtRate,
                         ::testing::Values(RateCase{"r22050", 22050}, RateCase{"r44100", 44100},
                                           RateCase{"r48000", 48000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Loudness, SilenceAndQuietStretchesAreGatedOut) {
    constexpr int kRate = 44100;
    std::vector<float> s = Tone(1000, 0.1f, 4.f, kRate);  // -23 LUFS
    const float tone = loudness::Integrated(s, kRate);
    EXPECT_NEAR(tone, -23.f, 0.15f);
    s.resize(s.size() * 3, 0.f);  // twice as long again in silence
    // Only the blocks that straddle the tone's end pull it down a little.
    EXPECT_NEAR(loudness::Integrated(s, kRate), tone, 0.2f);
    const std::vector<float> whisper =
        Tone(1000, 0.001f, 8.f, kRate);  // 40 LU under: under the relative gate
    std::copy(whisper.begin(), whisper.end(), s.begin() + 4 * kRate);
    EXPECT_NEAR(loudness::Integrated(s, kRate), tone, 0.2f);
    EXPECT_EQ(loudness::Integrated(std::vector<float>(kRate, 0.f), kRate), loudness::kSilence);
}

TEST(Loudness, AShortSoundIsMeasuredAcrossAWholeWindow) {
    // 100 ms of tone in a 400 ms window: a quarter of the power, 6 dB down.
    constexpr int kRate = 44100;
    const std::vector<float> blip = Tone(1000, 1.f, 0.1f, kRate);
    EXPECT_NEAR(loudness::MomentaryMax(blip, kRate), -3.01f - 6.02f, 0.2f);
    std::vector<float> later(kRate, 0.f);
    std::copy(blip.begin(), blip.end(), later.begin() + kRate / 2);
    EXPECT_NEAR(loudness::MomentaryMax(later, kRate), loudness::MomentaryMax(blip, kRate), 0.05f);
}

TEST(Loudness, ShortTermFollowsTheLevel) {
    constexpr int kRate = 22050;
    std::vector<float> s = Tone(1000, 0.1f, 6.f, kRate);
    for (size_t i = 3 * kRate; i < s.size(); ++i) s[i] *= 0.5f;  // 6 dB down after 3 s
    const std::vector<float> st = loudness::ShortTerm(s, kRate);
    ASSERT_EQ(st.size(), 4u);
    EXPECT_NEAR(st.front() - st.back(), 6.02f, 0.1f);
}

}  // namespace

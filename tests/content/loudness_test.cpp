// Loudness against values worked out by hand from the K-weighting and the gates.
#include "content/loudness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>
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

// Faded in and out over 200 samples: a tone cut off abruptly really does
// overshoot at its ends, which is not what these cases are about.
std::vector<float> Faded(std::vector<float> s) {
    const size_t fade = std::min<size_t>(200, s.size() / 2);
    for (size_t i = 0; i < fade; ++i) {
        const float g = 0.5f - 0.5f * static_cast<float>(std::cos(std::numbers::pi * i / fade));
        s[i] *= g, s[s.size() - 1 - i] *= g;
    }
    return s;
}

// The peak between the samples: the tones' true peak is known from their
// amplitude wherever their samples happen to fall.
TEST(Loudness, TruePeakFindsThePeakBetweenTheSamples) {
    constexpr int kRate = 44100;
    auto quarterRate = [](float amplitude, float phase) {
        // A tone at a quarter of the rate, sampled 45 degrees off its crests:
        // every sample lies 3 dB under the peak.
        std::vector<float> s(2000);
        for (size_t i = 0; i < s.size(); ++i)
            s[i] =
                amplitude * static_cast<float>(std::sin(std::numbers::pi / 2 * double(i) + phase));
        return Faded(s);
    };
    struct Row {
        const char* name;
        std::vector<float> signal;
        float samplePeak, truePeak;
    };
    const Row rows[] = {
        {"crests between samples", quarterRate(1.f, std::numbers::pi / 4), -3.01f, 0.f},
        {"crests on samples", quarterRate(0.5f, 0.f), -6.02f, -6.02f},
        {"a low tone", Faded(Tone(100, 0.5f, 0.5f, kRate)), -6.02f, -6.02f},
        {"a high tone", Faded(Tone(15000, 0.5f, 0.5f, kRate)), -6.3f, -6.02f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_NEAR(loudness::PeakDb(r.signal), r.samplePeak, 0.3f);
        EXPECT_NEAR(loudness::TruePeakDb(r.signal), r.truePeak, 0.1f);
    }
    // A lone full-scale sample rings either side of itself but peaks on itself.
    std::vector<float> impulse(64, 0.f);
    impulse[32] = 0.5f;
    EXPECT_NEAR(loudness::TruePeakDb(impulse), -6.02f, 0.01f);
    EXPECT_EQ(loudness::TruePeakDb(std::vector<float>(100, 0.f)), loudness::kSilence);
    EXPECT_EQ(loudness::TruePeakDb({}), loudness::kSilence);
}

// A long signal measured a slice at a time reads the very figure measured
// whole, however it is cut: at a window's edge or not, in slices of one
// sample, or in one.
TEST(Loudness, MeasuredInSlicesTheFiguresAreTheSameToTheBit) {
    constexpr int kRate = 22050;
    std::vector<float> s = Tone(440, 0.3f, 3.f, kRate);
    const std::vector<float> burst = Tone(5000, 0.9f, 0.2f, kRate);
    std::copy(burst.begin(), burst.end(), s.begin() + kRate);  // crests between the samples
    std::fill(s.begin() + 2 * kRate, s.begin() + 2 * kRate + kRate / 4, 0.f);
    struct Cut {
        const char* name;
        std::vector<size_t> sizes;  // repeated until the signal is used up
    };
    const Cut cuts[] = {
        {"whole", {s.size()}},
        {"a window's hop", {2205}},
        {"odd slices", {1, 7, 4096, 333, 10000}},
        {"one sample", {1}},
    };
    const float integrated = loudness::Integrated(s, kRate);
    const float truePeak = loudness::TruePeakDb(s);
    for (const Cut& c : cuts) {
        SCOPED_TRACE(c.name);
        loudness::IntegratedMeter meter(kRate);
        float peak = 0;
        size_t at = 0;
        for (size_t k = 0; at < s.size(); ++k) {
            const size_t to = std::min(s.size(), at + c.sizes[k % c.sizes.size()]);
            meter.Add(std::span<const float>(s).subspan(at, to - at));
            peak =
                std::max(peak, loudness::TruePeakAmplitude(s, at == 0 ? -1 : long(at), long(to)));
            at = to;
        }
        EXPECT_EQ(meter.Loudness(), integrated);
        EXPECT_EQ(loudness::AmplitudeDb(peak), truePeak);
    }
    // Shorter than one 400 ms block, the meter pads with silence as Integrated does.
    const std::vector<float> blip = Tone(1000, 0.5f, 0.1f, kRate);
    loudness::IntegratedMeter meter(kRate);
    meter.Add(std::span<const float>(blip).first(100));
    meter.Add(std::span<const float>(blip).subspan(100));
    EXPECT_EQ(meter.Loudness(), loudness::Integrated(blip, kRate));
    EXPECT_GT(meter.Loudness(), loudness::kSilence);
    EXPECT_EQ(loudness::IntegratedMeter(kRate).Loudness(), loudness::kSilence);
}

}  // namespace

// Scaling a synthesised sound to its level, with room kept above its peak.
#include "content/synth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "content/loudness.h"

namespace {

constexpr int kRate = 44100;

// A click whose crests fall between its samples: a tone at a quarter of the
// rate, 45 degrees off, under a short rise and fall. Its samples sit 3 dB
// under the waveform they stand for.
synth::Signal ClickBetweenSamples() {
    synth::Signal s(kRate / 10, 0.f);
    for (size_t i = 0; i < 400; ++i) {
        const double envelope = std::sin(std::numbers::pi * double(i) / 400);
        s[1000 + i] = static_cast<float>(
            envelope * std::sin(std::numbers::pi / 2 * double(i) + std::numbers::pi / 4));
    }
    return s;
}

TEST(SynthScaleTo, KeepsTheTruePeakUnderTheCeiling) {
    struct Row {
        const char* name;
        float lufs;
        bool peakBinds;
    };
    // Asked far louder than the ceiling allows, the peak decides; asked
    // quietly, the loudness does.
    for (const Row& r : {Row{"loud", 0.f, true}, Row{"quiet", -40.f, false}}) {
        SCOPED_TRACE(r.name);
        synth::Signal s = ClickBetweenSamples();
        synth::ScaleTo(s, kRate, r.lufs, false, -1.f);
        EXPECT_LE(loudness::TruePeakDb(s), -1.f + 0.01f);
        if (r.peakBinds)
            EXPECT_NEAR(loudness::TruePeakDb(s), -1.f, 0.05f);
        else
            EXPECT_NEAR(loudness::MomentaryMax(s, kRate), r.lufs, 0.05f);
    }
}

}  // namespace

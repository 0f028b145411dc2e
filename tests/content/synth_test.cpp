// Scaling a synthesised sound to its level, with room kept above its peak.
#include "content/synth.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// The slices a long signal is finished in make the clip the whole-signal
// calls make, sample for sample, whatever the signal's length against the
// slice: the cut between two slices must not show.
TEST(SynthSlicedFinish, MakesTheClipTheWholeSignalCallsMake) {
    constexpr size_t kSlice = synth::SlicedFinish::kSlice;
    auto tone = [](size_t n, float amplitude, float offset) {
        synth::Signal s(n);
        for (size_t i = 0; i < n; ++i)
            s[i] = offset + amplitude * std::sin(0.05f * float(i)) * std::sin(0.0007f * float(i));
        return s;
    };
    synth::Signal clicks(3 * kSlice, 0.f);
    const synth::Signal click = ClickBetweenSamples();
    // A crest right on the cut between the first two slices.
    std::copy(click.begin() + 900, click.begin() + 1500, clicks.begin() + kSlice - 300);
    // Loud at once: the waveform on its way in, before the first sample,
    // overshoots everything after it.
    synth::Signal loudAtOnce = tone(2 * kSlice, 0.05f, 0.f);
    for (size_t i = 0; i < 80; ++i)  // at the Nyquist rate, faded out, not in
        loudAtOnce[i] = (i % 2 ? -0.9f : 0.9f) * std::min(1.f, (80 - float(i)) / 40);
    struct Row {
        const char* name;
        synth::Signal signal;
        synth::Levelling levelling;
    };
    const Row rows[] = {
        {"a track, off centre", tone(2 * kSlice + 1, 0.4f, 0.05f), {-16.f, true, -1.f, true}},
        {"exactly two slices", tone(2 * kSlice, 0.4f, 0.f), {-16.f, true, -1.f, true}},
        {"shorter than a slice", tone(kSlice / 3, 0.2f, -0.02f), {-20.f, true, -1.f, true}},
        {"its peak binds", clicks, {0.f, true, -1.f, true}},
        {"an effect, by its loudest moment", clicks, {-18.f, false, -1.f, false}},
        {"loud from its first sample", loudAtOnce, {0.f, false, -1.f, false}},
        {"too loud: clamped", tone(kSlice + 5, 0.9f, 0.f), {0.f, true, 6.f, false}},
        {"silent", synth::Signal(kSlice + 9, 0.f), {-16.f, true, -1.f, true}},
        {"empty", synth::Signal(), {-16.f, true, -1.f, true}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        synth::Signal whole = r.signal;
        if (r.levelling.removeDc) synth::RemoveDc(whole);
        synth::ScaleTo(whole, kRate, r.levelling.lufs, r.levelling.integrated, r.levelling.peakDb);
        const engine::AudioClip expected = synth::ToClip("x", kRate, whole);

        synth::Signal sliced = r.signal;
        synth::SlicedFinish finish("x", kRate, r.levelling);
        size_t steps = 0;
        while (!finish.Done()) {
            EXPECT_EQ(finish.clip(), nullptr);
            finish.Step(sliced);
            ASSERT_LT(++steps, 1000u);
        }
        ASSERT_NE(finish.clip(), nullptr);
        EXPECT_EQ(finish.clip()->samples, expected->samples);
        EXPECT_EQ(finish.clip()->sampleRate, kRate);
        EXPECT_EQ(finish.clip()->name, "x");
        // A pass over a long signal is never one step.
        const size_t slices = (r.signal.size() + kSlice - 1) / kSlice;
        if (slices > 1) {
            EXPECT_GE(steps, 2 * slices);
        }
    }
}

}  // namespace

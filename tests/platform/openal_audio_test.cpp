// The OpenAL backend rendered through a loopback device: what it plays is
// measured from the samples OpenAL mixes, not taken on trust.
#include "platform/openal/openal_audio.h"

#include <AL/alext.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "engine/log.h"
#include "platform/openal/openal_backend.h"

namespace {

constexpr int kRate = 44100;

// Amplitude is a share of full scale: the default 0.5 peaks near 16383. The lengths and
// frequencies used here give whole cycles, such as 44 for 440 Hz over 0.1 s, so a looped clip
// joins without a jump that would disturb the measurements.
engine::AudioClip Sine(float hz, float seconds, float amplitude = 0.5f) {
    auto clip = std::make_shared<engine::AudioClipData>();
    clip->name = "sine";
    clip->sampleRate = kRate;
    clip->samples.resize(static_cast<size_t>(seconds * kRate));
    for (size_t i = 0; i < clip->samples.size(); ++i)
        clip->samples[i] = static_cast<int16_t>(
            32767 * amplitude *
            std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / kRate));
    return clip;
}

// A sine of amplitude 0.5 gives about 0.35, and an empty buffer counts as silence.
float Rms(const std::vector<float>& s) {
    double sum = 0;
    for (float v : s) sum += double(v) * v;
    return s.empty() ? 0.f : static_cast<float>(std::sqrt(sum / s.size()));
}

// Rising zero crossings per second: the frequency of a clean tone.
float Frequency(const std::vector<float>& s) {
    // A window of 0.25 s holds 11025 samples, in which 440 Hz rises through zero about 110 times.
    // One crossing more or less shifts the result by 4 Hz, so the tolerances of the callers must
    // stay wider than that. The buffer must not be empty.
    int rising = 0;
    for (size_t i = 1; i < s.size(); ++i) rising += s[i - 1] < 0 && s[i] >= 0;
    return rising * float(kRate) / s.size();
}

// Runs the backend on a device whose clock moves only when Render asks for samples. Between two
// Render calls no playback time passes, so a test decides exactly when a clip ends, however slow
// the machine is. A skip in SetUp leaves audio_ null, and TearDown still runs and copes with that.
class OpenAlLoopback : public ::testing::Test {
  protected:
    void SetUp() override {
        if (alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback") != ALC_TRUE)
            GTEST_SKIP() << "OpenAL has no loopback device";
        auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
            alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        render_ = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(
            alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        if (!open || !render_) GTEST_SKIP() << "OpenAL loopback functions missing";
        device_ = open(nullptr);
        if (!device_) GTEST_SKIP() << "OpenAL loopback device did not open";
        // Float output: no dither and no limiter to bend the measured levels.
        const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_MONO_SOFT, ALC_FORMAT_TYPE_SOFT,
                                     ALC_FLOAT_SOFT,           ALC_FREQUENCY, kRate,
                                     ALC_OUTPUT_LIMITER_SOFT,  ALC_FALSE,     0};
        audio_ = std::make_unique<openal::OpenAlAudio>(device_, attributes);
        ASSERT_TRUE(audio_->available());
    }
    void TearDown() override {
        // The backend is destroyed before the log is counted, so errors logged while it shuts down
        // fail the test too.
        audio_.reset();
        EXPECT_EQ(log_.CountErrors(), 0) << log_.All();
    }

    // Advances playback by the given time and returns what was mixed. The device is mono, so one
    // float is one frame: 0.02 s gives 882 of them.
    std::vector<float> Render(float seconds) {
        std::vector<float> out(static_cast<size_t>(seconds * kRate));
        if (!out.empty()) render_(device_, out.data(), static_cast<ALCsizei>(out.size()));
        return out;
    }

    engine::LogCapture log_;
    ALCdevice* device_ = nullptr;  // owned by audio_
    LPALCRENDERSAMPLESSOFT render_ = nullptr;
    std::unique_ptr<openal::OpenAlAudio> audio_;
};

TEST_F(OpenAlLoopback, PitchScalesTheRenderedFrequency) {
    const auto clip = Sine(440, 1.f);
    for (float pitch : {0.5f, 1.f, 2.f, 3.f}) {
        SCOPED_TRACE(pitch);
        engine::VoiceId v = audio_->CreateVoice();
        audio_->Play(v, clip, pitch, 1.f, true);
        // The first 20 ms are thrown away, which keeps the start of the voice out of the measured
        // window.
        Render(0.02f);
        // The tolerance is 2 percent: at pitch 0.5 that is 4.4 Hz around 220 Hz, just above the 4
        // Hz step of the count.
        EXPECT_NEAR(Frequency(Render(0.25f)), 440 * pitch, 440 * pitch * 0.02f);
        audio_->DestroyVoice(v);
    }
}

TEST_F(OpenAlLoopback, VolumeScalesTheRenderedLevel) {
    const auto clip = Sine(440, 1.f);
    engine::VoiceId v = audio_->CreateVoice();
    audio_->Play(v, clip, 1.f, 1.f, true);
    Render(0.05f);
    const float full = Rms(Render(0.2f));
    // Later levels are divided by this one, so a silent first render must end the test here.
    // Ratios also keep the checks independent of the overall gain of the mix.
    ASSERT_GT(full, 0.1f);

    audio_->Play(v, clip, 1.f, 0.5f, true);
    Render(0.05f);
    EXPECT_NEAR(Rms(Render(0.2f)) / full, 0.5f, 0.02f);

    // Changing a playing voice takes effect without a restart.
    audio_->SetVolume(v, 0.25f);
    Render(0.05f);
    EXPECT_NEAR(Rms(Render(0.2f)) / full, 0.25f, 0.02f);
    audio_->SetPitch(v, 2.f);
    Render(0.05f);
    // 18 Hz is about 2 percent of 880.
    EXPECT_NEAR(Frequency(Render(0.25f)), 880, 18);

    // Out-of-range settings are held to what a voice can play.
    audio_->SetVolume(v, 8.f);
    Render(0.05f);
    EXPECT_NEAR(Rms(Render(0.2f)) / full, 1.f, 0.03f);
    audio_->SetVolume(v, std::nanf(""));
    Render(0.05f);
    EXPECT_LT(Rms(Render(0.2f)), 0.01f * full);
}

TEST_F(OpenAlLoopback, OneShotEndsWithItsClipAndLoopKeepsPlaying) {
    const auto clip = Sine(440, 0.1f);
    engine::VoiceId once = audio_->CreateVoice(), looped = audio_->CreateVoice();
    audio_->Play(once, clip, 1.f, 1.f, false);
    EXPECT_TRUE(audio_->IsPlaying(once));
    // Twice the length of the clip, so the one-shot has passed its end.
    Render(0.2f);
    EXPECT_FALSE(audio_->IsPlaying(once));
    EXPECT_LT(Rms(Render(0.05f)), 1e-4f);

    audio_->Play(looped, clip, 1.f, 1.f, true);
    // Five and a half rounds of the 0.1 s clip: a voice that did not loop would be silent long
    // before the next measurement.
    Render(0.55f);
    EXPECT_TRUE(audio_->IsPlaying(looped));
    EXPECT_GT(Rms(Render(0.05f)), 0.1f);

    // Playing a clip again from its end restarts it.
    audio_->Play(once, clip, 1.f, 1.f, false);
    EXPECT_TRUE(audio_->IsPlaying(once));
}

TEST_F(OpenAlLoopback, StopSilencesAVoiceThatCanPlayAgain) {
    const auto clip = Sine(440, 1.f);
    engine::VoiceId v = audio_->CreateVoice();
    audio_->Play(v, clip, 1.f, 1.f, true);
    Render(0.05f);
    audio_->Stop(v);
    // Checked before any rendering: a stop must show at once, not after the next mix.
    EXPECT_FALSE(audio_->IsPlaying(v));
    Render(0.02f);
    EXPECT_LT(Rms(Render(0.05f)), 1e-4f);

    audio_->Play(v, clip, 1.f, 1.f, false);
    EXPECT_TRUE(audio_->IsPlaying(v));
    Render(0.02f);
    EXPECT_GT(Rms(Render(0.05f)), 0.1f);
}

// Each voice is destroyed while it still plays, as no time is rendered, with loops and one-shots
// taking turns. Since one voice lives at a time, a single source must serve all 500 rounds; a
// higher count would mean that DestroyVoice does not hand its source back.
TEST_F(OpenAlLoopback, VoicesComeAndGoWithoutLeakingSources) {
    const auto clip = Sine(440, 0.05f);
    for (int i = 0; i < 500; ++i) {
        engine::VoiceId v = audio_->CreateVoice();
        audio_->Play(v, clip, 1.f, 1.f, i % 2 == 0);
        audio_->DestroyVoice(v);
    }
    EXPECT_EQ(audio_->sourceCount(), 1);
    EXPECT_EQ(audio_->voiceCount(), 0);
    EXPECT_EQ(audio_->bufferCount(), 1);  // uploaded once, kept for the next play
}

// The voices of the first round are not destroyed, they have merely finished. The second round
// must therefore take sources from voices that still exist, and those voices must then report that
// they are not playing.
TEST_F(OpenAlLoopback, SourcesAreCappedAndReusedOnceStopped) {
    constexpr int kCap = openal::OpenAlAudio::kMaxSources;
    const auto shortClip = Sine(440, 0.05f);
    std::vector<engine::VoiceId> first, second;
    for (int i = 0; i < kCap; ++i) {
        first.push_back(audio_->CreateVoice());
        audio_->Play(first.back(), shortClip, 1.f, 1.f, false);
    }
    Render(0.1f);  // every one-shot has ended
    for (int i = 0; i < kCap; ++i) {
        second.push_back(audio_->CreateVoice());
        audio_->Play(second.back(), shortClip, 1.f, 1.f, false);
    }
    EXPECT_EQ(audio_->sourceCount(), kCap);
    for (engine::VoiceId v : second) EXPECT_TRUE(audio_->IsPlaying(v));
    for (engine::VoiceId v : first) EXPECT_FALSE(audio_->IsPlaying(v));
    // A voice that lost its source to another plays again when asked.
    audio_->Play(first[0], shortClip, 1.f, 1.f, false);
    EXPECT_TRUE(audio_->IsPlaying(first[0]));
    EXPECT_EQ(audio_->sourceCount(), kCap);
    EXPECT_EQ(audio_->bufferCount(), 1);
}

// The loops leave two sources free. The first two one-shots take them, and the third has to push
// out the one started first. Nothing is rendered, so no clip runs out by itself and a voice that
// stopped can only have been displaced.
TEST_F(OpenAlLoopback, WhenAllSourcesPlayTheOldestEffectGivesWayButLoopsDoNot) {
    constexpr int kCap = openal::OpenAlAudio::kMaxSources;
    const auto longClip = Sine(440, 2.f);
    std::vector<engine::VoiceId> loops;
    for (int i = 0; i < kCap - 2; ++i) {
        loops.push_back(audio_->CreateVoice());
        audio_->Play(loops.back(), longClip, 1.f, 0.01f, true);
    }
    engine::VoiceId oldest = audio_->CreateVoice(), newer = audio_->CreateVoice(),
                    latest = audio_->CreateVoice();
    audio_->Play(oldest, longClip, 1.f, 0.01f, false);
    audio_->Play(newer, longClip, 1.f, 0.01f, false);
    audio_->Play(latest, longClip, 1.f, 0.01f, false);
    EXPECT_EQ(audio_->sourceCount(), kCap);
    EXPECT_TRUE(audio_->IsPlaying(latest));
    EXPECT_TRUE(audio_->IsPlaying(newer));
    EXPECT_FALSE(audio_->IsPlaying(oldest));
    for (engine::VoiceId v : loops) EXPECT_TRUE(audio_->IsPlaying(v));

    // With every source held by a loop, one more loop stays silent rather
    // than cutting into the music.
    audio_->Play(newer, longClip, 1.f, 0.01f, true);
    audio_->Play(latest, longClip, 1.f, 0.01f, true);
    audio_->Play(oldest, longClip, 1.f, 0.01f, true);
    EXPECT_FALSE(audio_->IsPlaying(oldest));
    EXPECT_EQ(audio_->sourceCount(), kCap);
}

TEST_F(OpenAlLoopback, EachClipIsUploadedOnce) {
    const auto a = Sine(440, 0.2f), b = Sine(660, 0.2f);
    std::vector<engine::VoiceId> voices;
    // Ten voices share two clips, five each, so buffers must follow the clip and not the voice.
    for (int i = 0; i < 10; ++i) {
        voices.push_back(audio_->CreateVoice());
        audio_->Play(voices.back(), i % 2 ? a : b, 1.f, 1.f, false);
    }
    EXPECT_EQ(audio_->bufferCount(), 2);
}

TEST_F(OpenAlLoopback, BadVoicesAndClipsAreIgnored) {
    const auto clip = Sine(440, 0.2f);
    // One clip without samples and one with samples but a rate of zero; the loop below adds a null
    // clip.
    auto empty = std::make_shared<engine::AudioClipData>();
    auto noRate = std::make_shared<engine::AudioClipData>(*clip);
    noRate->sampleRate = 0;

    engine::VoiceId v = audio_->CreateVoice();
    audio_->Play(v, clip, 1.f, 1.f, true);
    // A clip that cannot play stops what the voice was playing.
    for (const engine::AudioClip& bad :
         {engine::AudioClip{}, engine::AudioClip(empty), engine::AudioClip(noRate)}) {
        // The good clip is started anew in each round, so every bad clip has something to stop.
        audio_->Play(v, clip, 1.f, 1.f, true);
        audio_->Play(v, bad, 1.f, 1.f, true);
        EXPECT_FALSE(audio_->IsPlaying(v));
    }
    for (engine::VoiceId bogus : {-1, 12345}) {
        audio_->Play(bogus, clip, 1.f, 1.f, false);
        audio_->SetVolume(bogus, 0.5f);
        audio_->SetPitch(bogus, 2.f);
        audio_->Stop(bogus);
        EXPECT_FALSE(audio_->IsPlaying(bogus));
        audio_->DestroyVoice(bogus);
    }
    audio_->DestroyVoice(v);
    // The second call hands over an id that is already gone, which must do no harm.
    audio_->DestroyVoice(v);
    EXPECT_FALSE(audio_->IsPlaying(v));
    audio_->Tick(5.f);
    // Just the good clip reached a buffer, and it stays there after its voice is destroyed.
    EXPECT_EQ(audio_->bufferCount(), 1);
}

TEST(OpenAlSilent, ADeviceThatFailsToOpenLeavesTheGameSilentAndSafe) {
    engine::LogCapture log;
    auto audio = openal::OpenAlAudio::OpenDevice("skarnel: no such sound device");
    ASSERT_NE(audio, nullptr);
    EXPECT_FALSE(audio->available());

    const auto clip = Sine(440, 0.1f);
    engine::VoiceId v = audio->CreateVoice();
    EXPECT_LT(v, 0);  // a voice the engine will not try to use
    // Ids 0 and 1 are tried as well as the negative one, since a caller may hold an id that looks
    // valid.
    for (engine::VoiceId id : {v, 0, 1}) {
        audio->Play(id, clip, 1.f, 1.f, true);
        audio->SetVolume(id, 0.5f);
        audio->SetPitch(id, 2.f);
        EXPECT_FALSE(audio->IsPlaying(id));
        audio->Stop(id);
        audio->DestroyVoice(id);
    }
    audio->Tick(10.f);
    // The backend is destroyed before the log is read, so its whole life, closing included, may
    // produce one line and no more.
    audio.reset();
    EXPECT_EQ(log.CountContaining("silent"), 1) << log.All();
    EXPECT_EQ(log.lines().size(), 1u) << log.All();
}

// The device opened ahead, beside the window, is the one the game then uses:
// here one that cannot open, which must leave it silent with one log line.
TEST(OpenAlSilent, ADeviceOpenedAheadIsTheOneTheBackendTakes) {
    engine::LogCapture log;
    openal::OpenDeviceAhead("skarnel: no such sound device");
    openal::OpenDeviceAhead(nullptr);  // already opening: not a second device
    auto audio = openal::CreateAudio();
    ASSERT_NE(audio, nullptr);
    EXPECT_FALSE(audio->available());
    EXPECT_EQ(log.CountContaining("silent"), 1) << log.All();
    // Taken once: the next backend opens the default device itself.
    auto next = openal::CreateAudio();
    ASSERT_NE(next, nullptr);
    // The first backend has logged one line. The default device adds a second just when it cannot
    // open, so the expected total depends on the machine running the test.
    EXPECT_EQ(log.CountContaining("silent"), next->available() ? 1 : 2) << log.All();
}

TEST(OpenAlSilent, TheDefaultBackendAlwaysExists) {
    engine::LogCapture log;
    auto audio = openal::CreateAudio();
    ASSERT_NE(audio, nullptr);
    // With or without a sound card: silence is announced exactly when it happens.
    EXPECT_EQ(log.CountContaining("silent"), audio->available() ? 0 : 1) << log.All();
}

}  // namespace

// When and where the sounds are made: the Game scene starts without waiting
// for them, the music joins once the worker, or the frames' slices, are done,
// a silent game makes none, and what the worker or the slices make is the
// very same sound, sample for sample.
#include "content/sound_supply.h"

#include <gtest/gtest.h>

#include "audio/MusicManager.h"
#include "audio/SoundsManager.h"
#include "content/art.h"
#include "content/scenes.h"
#include "model/GamePrefs.h"
#include "support/harness.h"

namespace {

constexpr uint64_t kMenuFingerprint = 0x32e0b779d366de3bull;
constexpr uint64_t kGameFingerprint = 0x380705fd82084ee1ull;

struct Pinned {
    const char* name;
    engine::AudioClip content::SoundBank::*clip;
    uint64_t fingerprint;
};
const Pinned kEffectFingerprints[] = {
    {"shot", &content::SoundBank::shot, 0xb53e465db0985580ull},
    {"bird0", &content::SoundBank::bird0, 0x7c603826766920fdull},
    {"bird1", &content::SoundBank::bird1, 0x58b73bd98b42fa12ull},
    {"bird2", &content::SoundBank::bird2, 0x6d3fea1390d76226ull},
    {"dogBark", &content::SoundBank::dogBark, 0xdccfe760a2e3b6c8ull},
    {"dogLaughter", &content::SoundBank::dogLaughter, 0x4dcf38ba975cdcaaull},
    {"dogPain", &content::SoundBank::dogPain, 0xcfdb5486f8bcd2cbull},
    {"gunReload", &content::SoundBank::gunReload, 0x4c75a46a974b0da8ull},
    {"menuClick", &content::SoundBank::menuClick, 0xfdc19b2c445fc92eull},
    {"menuClickLock", &content::SoundBank::menuClickLock, 0xa9fd6c0666b1fbfeull},
    {"lock", &content::SoundBank::lock, 0x718ed7dbfe52194bull},
    {"curtain", &content::SoundBank::curtain, 0x2f244ca1ee7f93edull},
};

// FNV-1a over the samples: any change of a single sample shows.
uint64_t Fingerprint(const engine::AudioClip& clip) {
    uint64_t h = 1469598103934665603ull;
    if (!clip) return 0;
    for (int16_t s : clip->samples) {
        for (int k = 0; k < 2; ++k) {
            h ^= uint8_t(uint16_t(s) >> (8 * k));
            h *= 1099511628211ull;
        }
    }
    return h ^ uint64_t(clip->sampleRate);
}

// The ready sounds are the shared ones and are the sounds as composed,
// however they were made. A deliberate change of a sound updates the pins.
void ExpectTheComposedSounds() {
    ASSERT_TRUE(content::SoundsReady());
    EXPECT_EQ(content::ReadyTrack("menu"), content::MusicTrack("MENU"));
    EXPECT_EQ(content::ReadyTrack("GAME"), content::MusicTrack("GAME"));
    EXPECT_EQ(&content::ReadySounds(), &content::Sounds());
    EXPECT_EQ(Fingerprint(content::ReadyTrack("MENU")), kMenuFingerprint);
    EXPECT_EQ(Fingerprint(content::ReadyTrack("GAME")), kGameFingerprint);
    for (const Pinned& p : kEffectFingerprints) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(Fingerprint(content::ReadySounds().*p.clip), p.fingerprint);
    }
}

// Each test starts where a process does, with no sounds made yet.
class SoundSupply : public ::testing::Test {
  protected:
    void SetUp() override { content::RestartSynthesis(); }
    void TearDown() override { content::RestartSynthesis(); }
};

class SoundSupplyTest : public testing_support::EngineTest {
  protected:
    void SetUp() override { content::RestartSynthesis(); }
    void TearDown() override { content::RestartSynthesis(); }
    void LoadGame() {
        content::RegisterArt();
        content::RegisterScenes(engine());
        GamePrefs::SetGameMode(GameMode::BBIRDS_100);
        ASSERT_TRUE(engine().LoadSceneNow("Game"));
        sounds = engine().FindComponent<SoundsManager>("SoundsManager");
        music = engine().FindComponent<engine::AudioSource>("Music GAME");
        ASSERT_NE(sounds, nullptr);
        ASSERT_NE(music, nullptr);
    }
    SoundsManager* sounds = nullptr;
    engine::AudioSource* music = nullptr;
};

TEST_F(SoundSupplyTest, ASilentGameMakesNoSoundsAndPlaysOnWithout) {
    content::SetSynthesis(content::Synthesis::Off);
    LoadGame();
    Step(120);
    EXPECT_FALSE(content::SoundsReady());
    EXPECT_FALSE(content::WaitForSounds());
    EXPECT_FALSE(content::StepSynthesis(1.0)) << "a frame's slice makes nothing while Off";
    EXPECT_EQ(content::SynthesisSteps(), 0);
    EXPECT_EQ(content::ReadyTrack("GAME"), nullptr);
    EXPECT_EQ(sounds->shot, nullptr);
    EXPECT_EQ(music->clip, nullptr);
    EXPECT_FALSE(music->isPlaying());
}

struct Way {
    const char* name;
    content::Synthesis how;
};

class SoundSupplyWayTest : public SoundSupplyTest, public ::testing::WithParamInterface<Way> {};

TEST_P(SoundSupplyWayTest, TheSceneStartsAtOnceAndTheMusicJoinsWhenMade) {
    // Nothing is made while the scene is built and starts.
    content::SetSynthesis(content::Synthesis::Off);
    LoadGame();
    Step(30);
    EXPECT_EQ(music->clip, nullptr);
    EXPECT_FALSE(music->isPlaying());

    // Each frame gives the slices a few milliseconds, as a page's frame does;
    // the worker needs none.
    content::SetSynthesis(GetParam().how);
    auto frameSlice = [] {
        content::StepSynthesis(0.004);
        return content::SoundsReady();
    };
    ASSERT_TRUE(StepUntil(frameSlice, 100000, 1.f / 60));
    Step(2);
    EXPECT_EQ(music->clip, content::ReadyTrack("GAME"));
    EXPECT_TRUE(music->isPlaying()) << "the play's track starts once it exists";
    EXPECT_FALSE(engine().FindComponent<engine::AudioSource>("Music MENU")->isPlaying());
    EXPECT_EQ(sounds->shot, content::ReadySounds().shot);
    EXPECT_NE(sounds->shot, nullptr);
    EXPECT_NE(engine().FindComponent<engine::AudioSource>("_GM")->clip, nullptr);
    ExpectTheComposedSounds();
}

INSTANTIATE_TEST_SUITE_P(Ways, SoundSupplyWayTest,
                         ::testing::Values(Way{"Background", content::Synthesis::Background},
                                           Way{"Sliced", content::Synthesis::Sliced}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SoundSupply, TheWorkerMakesTheSameSamplesAsTheMainThread) {
    content::SetSynthesis(content::Synthesis::Background);
    ASSERT_TRUE(content::WaitForSounds());
    // The same shared copies serve both ways: what the worker made is what
    // a direct call returns, and it is the music as composed. Synthesis on
    // another thread changes no sample.
    ExpectTheComposedSounds();
}

// With no time to spare, a frame runs one step: the sounds are made in many
// short steps, the frames go on meanwhile, and the samples are the same.
TEST_F(SoundSupply, SlicedEveryFrameRunsAtLeastOneStep) {
    engine::LogCapture log;
    content::SetSynthesis(content::Synthesis::Sliced);
    EXPECT_FALSE(content::SoundsReady()) << "only the frames' slices make them";
    EXPECT_EQ(content::ReadyTrack("MENU"), nullptr);
    EXPECT_EQ(content::ReadySounds().shot, nullptr);
    long frames = 1;
    while (!content::StepSynthesis(0)) {
        ASSERT_EQ(content::SynthesisSteps(), frames) << "one step a frame";
        ASSERT_LT(++frames, 1000000);
    }
    EXPECT_EQ(content::SynthesisSteps(), frames);
    // The effects and both tracks, each of them in many steps.
    EXPECT_GT(frames, 500);
    ExpectTheComposedSounds();
    EXPECT_EQ(log.CountContaining("sounds made in"), 1);
    EXPECT_TRUE(content::StepSynthesis(0));
    EXPECT_EQ(content::SynthesisSteps(), frames) << "nothing more once made";
}

TEST_F(SoundSupply, SlicedABudgetThatCoversTheWorkMakesItInOneFrame) {
    content::SetSynthesis(content::Synthesis::Sliced);
    EXPECT_TRUE(content::StepSynthesis(3600));
    EXPECT_GT(content::SynthesisSteps(), 500);
    ExpectTheComposedSounds();
}

// A scene that cannot go on without the sounds waits for them: what the
// slices have not made yet is made at once, carrying on from where they are.
TEST_F(SoundSupply, WaitingWhileSlicedMakesTheRestAtOnce) {
    content::SetSynthesis(content::Synthesis::Sliced);
    for (int frame = 0; frame < 400; ++frame) ASSERT_FALSE(content::StepSynthesis(0));
    ASSERT_TRUE(content::WaitForSounds());
    EXPECT_EQ(content::SynthesisSteps(), 400) << "no frame ran the rest";
    ExpectTheComposedSounds();
    // The worker, asked for afterwards, has nothing left to do.
    content::SetSynthesis(content::Synthesis::Background);
    EXPECT_TRUE(content::WaitForSounds());
}

}  // namespace

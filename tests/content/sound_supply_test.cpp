// When and where the sounds are made: the Game scene starts without waiting
// for them, the music joins once the worker is done, a silent game makes
// none, and what the worker makes is the very same sound, sample for sample.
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

class SoundSupplyTest : public testing_support::EngineTest {
  protected:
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
    EXPECT_EQ(content::ReadyTrack("GAME"), nullptr);
    EXPECT_EQ(sounds->shot, nullptr);
    EXPECT_EQ(music->clip, nullptr);
    EXPECT_FALSE(music->isPlaying());
}

TEST_F(SoundSupplyTest, TheSceneStartsAtOnceAndTheMusicJoinsWhenMade) {
    // Nothing is made while the scene is built and starts.
    content::SetSynthesis(content::Synthesis::Off);
    LoadGame();
    Step(30);
    EXPECT_EQ(music->clip, nullptr);
    EXPECT_FALSE(music->isPlaying());

    content::SetSynthesis(content::Synthesis::Background);
    ASSERT_TRUE(StepUntil([] { return content::SoundsReady(); }, 100000, 1.f / 60));
    Step(2);
    EXPECT_EQ(music->clip, content::ReadyTrack("GAME"));
    EXPECT_TRUE(music->isPlaying()) << "the play's track starts once it exists";
    EXPECT_FALSE(engine().FindComponent<engine::AudioSource>("Music MENU")->isPlaying());
    EXPECT_EQ(sounds->shot, content::ReadySounds().shot);
    EXPECT_NE(sounds->shot, nullptr);
    EXPECT_NE(engine().FindComponent<engine::AudioSource>("_GM")->clip, nullptr);
}

TEST(SoundSupply, TheWorkerMakesTheSameSamplesAsTheMainThread) {
    content::SetSynthesis(content::Synthesis::Background);
    ASSERT_TRUE(content::WaitForSounds());
    // The same function statics serve both ways: what the worker made is what
    // a direct call returns, and it is the music as composed.
    EXPECT_EQ(content::ReadyTrack("menu"), content::MusicTrack("MENU"));
    EXPECT_EQ(content::ReadyTrack("GAME"), content::MusicTrack("GAME"));
    EXPECT_EQ(&content::ReadySounds(), &content::Sounds());
    // Pinned: synthesis on another thread changes no sample. A deliberate
    // change of the music updates these.
    EXPECT_EQ(Fingerprint(content::ReadyTrack("MENU")), kMenuFingerprint);
    EXPECT_EQ(Fingerprint(content::ReadyTrack("GAME")), kGameFingerprint);
}

}  // namespace

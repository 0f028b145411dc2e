/*
 * Checks the pool of audio sources behind the sound effects: which source plays next, what clip,
 * pitch and volume it gets, and when nothing plays at all. MakePool builds the manager, its
 * sources and its clips, then takes one step so that it starts. A test calls a Play method and
 * reads source(index()), the source used last. The index moves on before the effect plays, which
 * is why the first one lands on sc1 and sc0 waits for the twentieth.
 */
#include "audio/SoundsManager.h"

#include <gtest/gtest.h>

#include <map>

#include "model/GamePrefs.h"
#include "support/play_fixture.h"

namespace {

class SoundPoolTest : public testing_support::EngineTest {
  protected:
    void MakePool() {
        engine::Object* o = engine().CreateObject("SoundsManager");
        sm = o->AddComponent<SoundsManager>();
        for (int i = 0; i < SoundsManager::kPoolSize; ++i) {
            engine::Object* s = engine().CreateObject("sc" + std::to_string(i), o);
            s->AddComponent<engine::AudioSource>();
            // The slots must be filled before the Step below, because the pool is set up when the
            // manager starts.
            sm->sc[i] = s;
        }
        using testing_support::MakeClip;
        sm->bird0 = MakeClip("bird0");
        sm->bird1 = MakeClip("bird1");
        sm->bird2 = MakeClip("bird2");
        sm->dogBark = MakeClip("bark", 5);
        sm->dogLaughter = MakeClip("laughter", 5);
        sm->dogPain = MakeClip("pain");
        sm->gunReload = MakeClip("reload");
        sm->shot = MakeClip("shot", 5);
        sm->menuClick = MakeClip("click");
        sm->menuClickLock = MakeClip("lock");
        Step();
    }
    SoundsManager* sm = nullptr;
};

TEST_F(SoundPoolTest, RotationStartsAtTheSecondSourceAndWrapsAfterTwenty) {
    MakePool();
    sm->PlayDogBark();
    EXPECT_EQ(sm->index(), 1);
    EXPECT_TRUE(sm->source(1)->isPlaying());
    EXPECT_FALSE(sm->source(0)->isPlaying());
    // The bark took sc1, and these 19 shots take sc2 to sc19 and then wrap to sc0. The bark's clip
    // is still on sc1 until the next effect.
    for (int i = 2; i <= 20; ++i) sm->PlayShot();
    EXPECT_EQ(sm->index(), 0) << "the twentieth effect plays on sc0";
    EXPECT_EQ(sm->source(0)->clip->name, "shot");
    EXPECT_EQ(sm->source(1)->clip->name, "bark");
    sm->PlayDogLaughter();
    EXPECT_EQ(sm->index(), 1);
    EXPECT_EQ(sm->source(1)->clip->name, "laughter") << "the twenty-first takes over sc1";
    EXPECT_TRUE(sm->source(1)->isPlaying());
}

// One row of the effects table. The play pointer takes lambdas without captures, and the pitch is
// checked from lowestPitch up to 1.
struct EffectCase {
    void (*play)(SoundsManager&);
    const char* clip;
    float lowestPitch;
    float volume;
};

class SoundEffectTest : public SoundPoolTest, public ::testing::WithParamInterface<EffectCase> {};

TEST_P(SoundEffectTest, ClipPitchAndVolume) {
    MakePool();
    // Forty plays go round the pool twice, so each source is also checked on reuse, and the
    // varying pitch is sampled many times.
    for (int i = 0; i < 40; ++i) {
        GetParam().play(*sm);
        engine::AudioSource* s = sm->source(sm->index());
        // "bird" stands for three clips, one picked per play, so no exact name can be expected
        // here.
        if (std::string(GetParam().clip) != "bird") {
            EXPECT_EQ(s->clip->name, GetParam().clip);
        }
        EXPECT_GE(s->pitch(), GetParam().lowestPitch);
        EXPECT_LE(s->pitch(), 1.f);
        EXPECT_FLOAT_EQ(s->volume(), GetParam().volume);
    }
}

// A lowest pitch of 1 meets the upper limit of 1, so the laughter must never vary. The shot is the
// one effect below full volume.
INSTANTIATE_TEST_SUITE_P(
    Table, SoundEffectTest,
    ::testing::Values(EffectCase{[](SoundsManager& m) { m.PlayBird(); }, "bird", 0.8f,
                                 1.f},  // 8.0 plays at full volume
                      EffectCase{[](SoundsManager& m) { m.PlayDogBark(); }, "bark", 0.8f, 1.f},
                      EffectCase{[](SoundsManager& m) { m.PlayDogLaughter(); }, "laughter", 1.f,
                                 1.f},
                      EffectCase{[](SoundsManager& m) { m.PlayDogHit(); }, "pain", 0.8f, 1.f},
                      EffectCase{[](SoundsManager& m) { m.PlayGunReload(); }, "reload", 0.8f, 1.f},
                      EffectCase{[](SoundsManager& m) { m.PlayShot(); }, "shot", 0.8f, 0.35f},
                      EffectCase{[](SoundsManager& m) { m.PlayMenuClick(); }, "click", 0.8f, 1.f},
                      EffectCase{[](SoundsManager& m) { m.PlayMenuLock(); }, "lock", 0.8f, 1.f}));

TEST_F(SoundPoolTest, PitchesSpreadOverTheirRange) {
    MakePool();
    float lo = 1, hi = 0;
    for (int i = 0; i < 200; ++i) {
        sm->PlayShot();
        lo = std::min(lo, sm->source(sm->index())->pitch());
        hi = std::max(hi, sm->source(sm->index())->pitch());
    }
    // The limits are the outer tenths of the range from 0.8 to 1. With an even spread, 200 plays
    // miss one of them with a chance of 0.9 to the power 200, practically zero.
    EXPECT_LT(lo, 0.82f);
    EXPECT_GT(hi, 0.98f);
}

TEST_F(SoundPoolTest, BirdCriesAreEquallyLikely) {
    MakePool();
    std::map<std::string, int> counts;
    const int n = 3000;
    for (int i = 0; i < n; ++i) {
        sm->PlayBird();
        ++counts[sm->source(sm->index())->clip->name];
    }
    // A cry that never came would have no entry, and the loop below could not notice it.
    ASSERT_EQ(counts.size(), 3u);
    // Of 3000 plays each cry should get about 1000; the tolerance accepts 880 to 1120, over four
    // standard deviations either way.
    for (auto& [name, c] : counts) EXPECT_NEAR(c / double(n), 1 / 3.0, 0.04) << name;
}

TEST_F(SoundPoolTest, SwitchedOffAtStartEverythingIsSilent) {
    GamePrefs::SetCanPlaySounds(false);
    MakePool();
    GamePrefs::SetCanPlaySounds(true);  // read once, on start
    sm->PlayShot();
    sm->PlayBird();
    sm->PlayDogLaughter();
    // A silenced effect does not move the rotation on either.
    EXPECT_EQ(sm->index(), 0);
    EXPECT_EQ(h.audio->totalPlays, 0);
}

TEST_F(SoundPoolTest, EffectBeforeThePoolIsFilledIsDroppedQuietly) {
    engine::Object* o = engine().CreateObject("SoundsManager");
    sm = o->AddComponent<SoundsManager>();
    sm->PlayShot();  // not started yet: no pool
    EXPECT_EQ(h.audio->totalPlays, 0);
    Step();
    // The pool now exists but its slots hold no objects, so the effect has to be dropped for a
    // different reason than before the step.
    sm->PlayShot();  // twenty empty slots
    EXPECT_EQ(h.audio->totalPlays, 0);
}

}  // namespace

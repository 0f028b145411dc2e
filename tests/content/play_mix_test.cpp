// The mix a player hears, checked on simulated plays: the shot carries over
// the music, the birds stay under the shot, and the sum never reaches full
// scale, so the device's limiter has nothing to do.
#include "content/play_mix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "audio/SoundsManager.h"
#include "content/loudness.h"
#include "content/sound_levels.h"
#include "content/sounds.h"
#include "support/harness.h"

namespace {

using content::Layer;
constexpr int kRate = 44100;
constexpr float kSeconds = 60.f;

float Db(float gain) {
    return 20.f * std::log10(gain);
}

// How loud an effect is when it plays: its loudest 400 ms at its volume.
float InPlay(const engine::AudioClip& clip, float volume) {
    return loudness::MomentaryMax(loudness::ToFloat(*clip), clip->sampleRate) +
           Db(std::min(volume, 1.f));
}

class TypicalPlay : public ::testing::TestWithParam<uint32_t> {
  protected:
    std::vector<float> Stem(unsigned layers) const {
        return content::Mixdown(events_, kSeconds, kRate, layers);
    }
    const std::vector<content::MixEvent> events_ = content::TypicalPlay(kSeconds, GetParam());
};

TEST_P(TypicalPlay, StaysUnderFullScale) {
    EXPECT_LE(loudness::PeakDb(Stem(content::kAllLayers)), content::kMixPeakDb);
}

TEST_P(TypicalPlay, ShotsCarryOverTheMusicInEveryFewSeconds) {
    const std::vector<float> shots = loudness::ShortTerm(Stem(unsigned(Layer::Shots)), kRate);
    const std::vector<float> music = loudness::ShortTerm(Stem(unsigned(Layer::Music)), kRate);
    ASSERT_EQ(shots.size(), music.size());
    ASSERT_GT(shots.size(), 50u);
    for (size_t i = 0; i < shots.size(); ++i)
        EXPECT_GE(shots[i] - music[i], content::kShotOverMusicLu)
            << "in the 3 s from " << i << " s";
}

TEST_P(TypicalPlay, IsTheSameForTheSameSeed) {
    const std::vector<content::MixEvent> again = content::TypicalPlay(kSeconds, GetParam());
    ASSERT_EQ(again.size(), events_.size());
    for (size_t i = 0; i < again.size(); ++i) {
        EXPECT_EQ(again[i].clip, events_[i].clip);
        EXPECT_EQ(again[i].atSeconds, events_[i].atSeconds);
        EXPECT_EQ(again[i].pitch, events_[i].pitch);
    }
    // A typical play: the music, a shot every 0.5 to 1.2 s, seven birds every 3 to 8 s.
    auto count = [&](Layer l) {
        return std::count_if(again.begin(), again.end(),
                             [&](const content::MixEvent& e) { return e.layer == l; });
    };
    EXPECT_EQ(count(Layer::Music), 1);
    EXPECT_GE(count(Layer::Shots), kSeconds / 1.2f - 1);
    EXPECT_LE(count(Layer::Shots), kSeconds / 0.5f + 1);
    EXPECT_GE(count(Layer::Birds), 7 * kSeconds / 8);
    EXPECT_LE(count(Layer::Birds), 7 * (kSeconds / 3 + 1));
}

INSTANTIATE_TEST_SUITE_P(Seeds, TypicalPlay, ::testing::Values(7u, 8u, 1234u),
                         [](const auto& info) { return "seed" + std::to_string(info.param); });

TEST(SoundMix, AShotIsTheLoudestThingATapMakes) {
    const content::SoundBank& bank = content::Sounds();
    const float shot = InPlay(bank.shot, 0.35f);
    struct Row {
        const char* name;
        const engine::AudioClip& clip;
    };
    // Bird cries sit under it by enough not to mask it; the dog's yelp when
    // it is shot by a tap too.
    for (const Row& r :
         {Row{"bird0", bank.bird0}, Row{"bird1", bank.bird1}, Row{"bird2", bank.bird2}}) {
        SCOPED_TRACE(r.name);
        EXPECT_LE(InPlay(r.clip, 8.f), shot - 4.f);
    }
    EXPECT_LT(InPlay(bank.dogPain, 1.f), shot);
}

TEST(SoundMix, TheDogsSoundsAreLevelAndTheInterfaceIsQuiet) {
    const content::SoundBank& bank = content::Sounds();
    const float bark = InPlay(bank.dogBark, 1.f);
    EXPECT_NEAR(InPlay(bank.dogLaughter, 1.f), bark, 1.f);
    EXPECT_NEAR(InPlay(bank.dogPain, 1.f), bark, 1.f);
    for (const engine::AudioClip* c :
         {&bank.menuClick, &bank.menuClickLock, &bank.lock, &bank.curtain}) {
        SCOPED_TRACE((*c)->name);
        EXPECT_LT(InPlay(*c, 1.f), bark);
        EXPECT_LT(InPlay(*c, 1.f), InPlay(bank.shot, 0.35f) - 3.f);
    }
}

// The simulated play is only worth its checks while it plays each effect as
// the game's effect pool does: the same volume and the same range of pitches.
class SoundMixPool : public testing_support::EngineTest {};

TEST_F(SoundMixPool, PlaysEachEffectAsTheEffectPoolDoes) {
    engine::Object* o = engine().CreateObject("SoundsManager");
    auto* sm = o->AddComponent<SoundsManager>();
    for (int i = 0; i < SoundsManager::kPoolSize; ++i) {
        engine::Object* s = engine().CreateObject("sc" + std::to_string(i), o);
        s->AddComponent<engine::AudioSource>();
        sm->sc[i] = s;
    }
    const content::SoundBank& bank = content::Sounds();
    sm->shot = bank.shot, sm->bird0 = bank.bird0, sm->bird1 = bank.bird1, sm->bird2 = bank.bird2;
    sm->dogBark = bank.dogBark, sm->dogLaughter = bank.dogLaughter;
    Step();
    struct Seen {
        float volume = -1, lowest = 2;
    };
    std::map<std::string, Seen> pool;
    for (int i = 0; i < 300; ++i) {
        for (void (SoundsManager::*play)() :
             {&SoundsManager::PlayShot, &SoundsManager::PlayBird, &SoundsManager::PlayDogBark,
              &SoundsManager::PlayDogLaughter}) {
            (sm->*play)();
            const engine::AudioSource* s = sm->source(sm->index());
            Seen& seen = pool[s->clip->name];
            seen.volume = s->volume();
            seen.lowest = std::min(seen.lowest, s->pitch());
        }
    }
    std::map<std::string, Seen> simulated;
    for (const content::MixEvent& e : content::TypicalPlay(600.f, 3)) {
        if (e.layer == Layer::Music) continue;
        Seen& seen = simulated[e.clip->name];
        seen.volume = std::clamp(e.volume, 0.f, 1.f);
        seen.lowest = std::min(seen.lowest, e.pitch);
        EXPECT_LE(e.pitch, 1.f);
    }
    ASSERT_EQ(simulated.size(), pool.size());
    for (const auto& [name, seen] : simulated) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(pool.count(name));
        EXPECT_FLOAT_EQ(seen.volume, pool[name].volume);
        EXPECT_NEAR(seen.lowest, pool[name].lowest, 0.03f);
    }
}

TEST(SoundMix, PitchRunsAClipFasterAndLoopsWrap) {
    auto clip = std::make_shared<engine::AudioClipData>();
    clip->sampleRate = 100;
    clip->samples = {0, 1000, 2000, 3000};
    const std::vector<content::MixEvent> events = {{clip, 0.0, 0.5f, 8.f, false, Layer::Shots},
                                                   {clip, 0.1, 1.f, 0.5f, true, Layer::Music}};
    const std::vector<float> shots = content::Mixdown(events, 0.1f, 100, unsigned(Layer::Shots));
    ASSERT_EQ(shots.size(), 10u);
    const float lsb = 1.f / 32768;
    // Half speed: every other sample halfway between two of the clip's, full volume.
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(shots[i], 500.f * i * lsb, 1e-6f) << i;
    EXPECT_EQ(shots[6], 0.f);
    const std::vector<float> loop = content::Mixdown(events, 0.2f, 100, unsigned(Layer::Music));
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR(loop[10 + i], 0.5f * 1000.f * (i % 4) * lsb, 1e-6f) << i;
}

}  // namespace

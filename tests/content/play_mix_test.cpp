// The balance of the effects a play is made of: the shot carries over
// everything a tap sets off, the dog's sounds are level, the interface is
// quiet; and every clip the game makes belongs to the part of the mix it
// is heard in. Whole plays are heard in tests/tools/play_render_test.cpp.
#include "content/play_mix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "content/loudness.h"
#include "content/sound_levels.h"
#include "content/sounds.h"

namespace {

using content::Layer;

float Db(float gain) {
    return 20.f * std::log10(gain);
}

// How loud an effect is when it plays: its loudest 400 ms at its volume.
float InPlay(const engine::AudioClip& clip, float volume) {
    return loudness::MomentaryMax(loudness::ToFloat(*clip), clip->sampleRate) +
           Db(std::min(volume, 1.f));
}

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

TEST(SoundMix, EveryClipBelongsToTheLayerItIsHeardIn) {
    struct Row {
        const char* name;
        Layer layer;
    };
    const Row rows[] = {
        {"MENU", Layer::Music},
        {"GAME", Layer::Music},
        {"shot", Layer::Shots},
        {"bird0", Layer::Birds},
        {"bird1", Layer::Birds},
        {"bird2", Layer::Birds},
        {"dogBark", Layer::Dog},
        {"dogLaughter", Layer::Dog},
        {"dogPain", Layer::Dog},
        {"menuClick", Layer::Interface},
        {"menuClickLock", Layer::Interface},
        {"lock", Layer::Interface},
        {"curtain", Layer::Interface},
        {"gunReload", Layer::Interface},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(content::LayerOf(r.name), r.layer);
        EXPECT_NE(content::ClipByName(r.name), nullptr) << "no such clip";
    }
    // Every layer is a bit of its own, and all of them make the whole mix.
    unsigned all = 0;
    for (const Row& r : rows) all |= unsigned(r.layer);
    EXPECT_EQ(all, content::kAllLayers);
}

}  // namespace

// The creatures' sprites and animation controllers.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "content/art.h"
#include "content/content.h"
#include "engine/render.h"
#include "support/harness.h"

namespace {

using engine::Animator;
using engine::Sprite;
using engine::SpriteRenderer;

// One strip: a texture holding its frames side by side. The base is both the texture's name and
// the start of its frames' sprite names.
struct StripCase {
    const char* base;
    int frames;
    bool standsOnFeet;  // pivot at the bottom centre instead of the centre
};

// The strip tests below loop over this table, so a new strip gets their checks only once it has a
// row here.
const std::vector<StripCase> kStrips = {
    {"bird0_fly", 4, false},   {"bird0_hit", 1, false}, {"bird1_fly", 4, false},
    {"bird1_hit", 1, false},   {"bird2_fly", 4, false}, {"bird2_hit", 1, false},
    {"bird3_fly", 4, false},   {"bird3_hit", 1, false}, {"bird4_fly", 4, false},
    {"bird4_hit", 1, false},   {"duck_fly", 4, false},  {"duck_hit", 1, false},
    {"duck_fall", 2, false},   {"dog_walk", 4, true},   {"dog_idle", 2, true},
    {"dog_attack", 4, true},   {"dog_bird1", 2, true},  {"dog_bird2", 2, true},
    {"dog_hit", 2, true},      {"dog_haha", 2, true},   {"fx_hit", 4, false},
    {"fx_tpout", 4, false},    {"fx_tpin", 4, false},   {"fx_shot", 3, false},
    {"fx_splinter", 3, false},
};

// A single frame uses the bare name and longer strips add a number from 0: "bird0_hit" stays as it
// is, while frame 1 of "duck_fall" is "duck_fall_1".
std::string FrameName(const StripCase& s, int i) {
    return s.frames == 1 ? s.base : std::string(s.base) + "_" + std::to_string(i);
}

class CreatureArtTest : public testing_support::EngineTest {
  protected:
    CreatureArtTest() {
        // Gives the sprite registry the embedded SVG texts, which the texture tests read back
        // through ArtText.
        engine::Sprites().SetArtSource(&content::EmbeddedArt());
        content::RegisterCreatureArt();
    }

    // An object whose renderer shows what its animator picks.
    Animator* Animated(std::shared_ptr<const engine::AnimatorController> c) {
        engine::Object* o = engine().CreateObject("animated");
        // Each call replaces the remembered renderer, so Shown() reports on the newest animated
        // object only. Finish with one animator before making the next.
        renderer = o->AddComponent<SpriteRenderer>();
        Animator* a = o->AddComponent<Animator>();
        a->controller = std::move(c);
        return a;
    }
    std::string Shown() const {
        // A missing sprite gives a name that matches no frame, so the comparison fails with a
        // readable message instead of a crash.
        return renderer && renderer->sprite ? renderer->sprite->name : "(none)";
    }

    SpriteRenderer* renderer = nullptr;
};

TEST_F(CreatureArtTest, EveryFrameIsRegisteredWithItsStripTexture) {
    for (const StripCase& s : kStrips) {
        SCOPED_TRACE(s.base);
        for (int i = 0; i < s.frames; ++i) {
            const Sprite* sp = engine::Sprites().Get(FrameName(s, i));
            ASSERT_NE(sp, nullptr) << FrameName(s, i);
            EXPECT_EQ(sp->texture, s.base);
            EXPECT_GT(sp->size.x, 0);
            EXPECT_GT(sp->size.y, 0);
            // Frames divide the strip's width evenly: "dog_walk_2" starts at 2 / 4 = 0.5 and is
            // 0.25 wide.
            EXPECT_NEAR(sp->uv.x, float(i) / s.frames, 1e-5);
            EXPECT_NEAR(sp->uv.w, 1.f / s.frames, 1e-5);
            const engine::Vec2 pivot =
                s.standsOnFeet ? engine::Vec2{0.5f, 0.f} : engine::Vec2{0.5f, 0.5f};
            EXPECT_FLOAT_EQ(sp->pivot.x, pivot.x);
            EXPECT_FLOAT_EQ(sp->pivot.y, pivot.y);
        }
    }
}

TEST_F(CreatureArtTest, EachTextureIsAnSvgShapedLikeItsStrip) {
    const std::regex viewBox(R"re(viewBox="\s*0\s+0\s+([0-9.]+)\s+([0-9.]+)\s*")re");
    for (const StripCase& s : kStrips) {
        SCOPED_TRACE(s.base);
        const std::string_view* found = engine::Sprites().ArtText(s.base);
        ASSERT_NE(found, nullptr) << "not embedded";
        const std::string text(*found);  // the regex wants a string
        EXPECT_EQ(text.rfind("<svg", 0), 0u);
        std::smatch m;
        ASSERT_TRUE(std::regex_search(text, m, viewBox));
        const float w = std::stof(m[1].str()), h = std::stof(m[2].str());
        const Sprite* frame = engine::Sprites().Get(FrameName(s, 0));
        ASSERT_NE(frame, nullptr);
        const float expected = s.frames * frame->size.x / frame->size.y;
        EXPECT_NEAR(w / h, expected, expected * 0.01f);
        const engine::Vec2 world = engine::Sprites().TextureSize(s.base);
        EXPECT_NEAR(world.x, s.frames * frame->size.x, 1e-4);
        EXPECT_NEAR(world.y, frame->size.y, 1e-4);
    }
}

// The game's rasteriser silently drops these, or (bounding-box gradients) draws nothing.
TEST_F(CreatureArtTest, TexturesUseOnlyWhatTheRasteriserDraws) {
    const char* unsupported[] = {"<filter", "<mask",  "<text",  "clip-path", "<clipPath",
                                 "<use",    "class=", "<style", "<image",    "<pattern"};
    const std::regex gradient(R"(<(linear|radial)Gradient[^>]*>)");
    for (const StripCase& s : kStrips) {
        SCOPED_TRACE(s.base);
        const std::string_view* found = engine::Sprites().ArtText(s.base);
        ASSERT_NE(found, nullptr);
        const std::string text(*found);
        for (const char* u : unsupported) EXPECT_EQ(text.find(u), std::string::npos) << u;
        for (std::sregex_iterator it(text.begin(), text.end(), gradient), end; it != end; ++it)
            EXPECT_NE(it->str().find("userSpaceOnUse"), std::string::npos) << it->str();
    }
}

TEST_F(CreatureArtTest, RegisteringAgainKeepsTheSameSprites) {
    const Sprite* before = engine::Sprites().Get("dog_walk_0");
    const size_t count = engine::Sprites().all().size();
    content::RegisterCreatureArt();
    // Animation states hold plain pointers to sprites, so registering again must not swap the
    // objects under them.
    EXPECT_EQ(engine::Sprites().Get("dog_walk_0"), before);
    EXPECT_EQ(engine::Sprites().all().size(), count);
}

TEST_F(CreatureArtTest, TheRareBirdIsBiggerThanEveryOtherBird) {
    const float rare = engine::Sprites().Get("bird4_fly_0")->size.x;
    for (int k = 0; k < 4; ++k)
        EXPECT_GT(rare, engine::Sprites().Get("bird" + std::to_string(k) + "_fly_0")->size.x);
}

TEST_F(CreatureArtTest, ControllersAreSharedAndUnknownNamesGiveNone) {
    // Equal pointers mean that a controller is built once and handed out again; it is const, and
    // what varies from object to object is kept by the Animator.
    EXPECT_EQ(content::BirdController(2), content::BirdController(2));
    EXPECT_NE(content::BirdController(1), content::BirdController(2));
    EXPECT_EQ(content::DogController(), content::DogController());
    EXPECT_EQ(content::EffectController("fx_shot"), content::EffectController("fx_shot"));
    // Bird kinds run from 0 to 4, so 5 and -1 are the nearest values outside. Each of these three
    // bad requests should return null and log an error.
    EXPECT_EQ(content::BirdController(5), nullptr);
    EXPECT_EQ(content::BirdController(-1), nullptr);
    EXPECT_EQ(content::EffectController("fx_nothing"), nullptr);
    EXPECT_GE(log.CountErrors(), 3);
}

TEST_F(CreatureArtTest, EveryStateHasAllItsFrames) {
    std::vector<std::shared_ptr<const engine::AnimatorController>> all = {content::DuckController(),
                                                                          content::DogController()};
    for (int k = 0; k < 5; ++k) all.push_back(content::BirdController(k));
    for (const char* fx : {"fx_hit", "fx_tpout", "fx_tpin", "fx_shot", "fx_splinter"})
        all.push_back(content::EffectController(fx));
    for (const auto& c : all) {
        ASSERT_NE(c, nullptr);
        for (const auto& st : c->states) {
            SCOPED_TRACE(st.name);
            ASSERT_FALSE(st.frames.empty());
            // A frame name that was misspelled or not registered would end up as a null entry
            // here.
            for (const Sprite* f : st.frames) EXPECT_NE(f, nullptr);
        }
    }
}

TEST_F(CreatureArtTest, BirdShowsItsOwnKindAndTheHitPoseWhenHit) {
    for (int k = 0; k < 5; ++k) {
        const std::string bird = "bird" + std::to_string(k);
        SCOPED_TRACE(bird);
        Animator* a = Animated(content::BirdController(k));
        // Advancing by zero lets the animator enter its first state and show a frame without using
        // up any time.
        a->Advance(0);
        EXPECT_EQ(a->currentState(), "fly");
        EXPECT_EQ(Shown(), bird + "_fly_0");
        a->SetBool("Hit", true);
        // Much shorter than one flap frame of about 0.08 seconds, so the hit pose has to cut in at
        // once and not wait for the flap to end.
        a->Advance(0.02f);
        EXPECT_EQ(a->currentState(), "hit");
        EXPECT_EQ(Shown(), bird + "_hit");
    }
}

TEST_F(CreatureArtTest, BirdFlapLoopsAndTheRareBirdFlapsSlower) {
    // Counts the changes of picture over a time span. The step of 0.005 seconds is far shorter
    // than a frame, so no change slips by between two looks.
    auto flapsIn = [&](int kind, float seconds) {
        Animator* a = Animated(content::BirdController(kind));
        a->Advance(0);
        std::set<std::string> seen;
        int changes = 0;
        std::string last = Shown();
        for (float t = 0; t < seconds; t += 0.005f) {
            a->Advance(0.005f);
            seen.insert(Shown());
            if (Shown() != last) ++changes;
            last = Shown();
        }
        // Four pictures seen in one run, with more than three changes, mean the flap went through
        // the whole strip and started over.
        EXPECT_EQ(seen.size(), 4u);
        return changes;
    };
    const int common = flapsIn(0, 2.f);
    const int rare = flapsIn(4, 2.f);
    EXPECT_NEAR(common, 24, 2);  // about 12 frames a second, wrapping round
    EXPECT_LT(rare, common);
}

struct ParamCase {
    std::vector<std::string> set;
    const char* state;
    const char* firstFrame;
};

TEST_F(CreatureArtTest, DuckPicksFallOverHitOverFly) {
    // The parameters are set before the first Advance, so each row tests which state wins from a
    // fresh start. Fall wins with or without Hit.
    const std::vector<ParamCase> cases = {
        {{}, "fly", "duck_fly_0"},
        {{"Hit"}, "hit", "duck_hit"},
        {{"Hit", "Fall"}, "fall", "duck_fall_0"},
        {{"Fall"}, "fall", "duck_fall_0"},
    };
    for (const ParamCase& c : cases) {
        SCOPED_TRACE(c.state);
        Animator* a = Animated(content::DuckController());
        for (const auto& p : c.set) a->SetBool(p, true);
        a->Advance(0);
        EXPECT_EQ(a->currentState(), c.state);
        EXPECT_EQ(Shown(), c.firstFrame);
    }
}

TEST_F(CreatureArtTest, DogStatesFollowTheirPriority) {
    // From strongest to weakest the order is hit, haha, bird2, bird1, atack, move, and idle when
    // nothing is set. Several parameters can be on together, so a new state needs a place in this
    // order and a row against its neighbours.
    const std::vector<ParamCase> cases = {
        {{}, "idle", "dog_idle_0"},
        {{"move"}, "move", "dog_walk_0"},
        {{"atack"}, "atack", "dog_attack_0"},
        {{"move", "atack"}, "atack", "dog_attack_0"},  // the end of a walk-on leaves "move" set
        {{"atack", "bird1"}, "bird1", "dog_bird1_0"},
        {{"move", "bird1"}, "bird1", "dog_bird1_0"},
        {{"bird1", "bird2"}, "bird2", "dog_bird2_0"},
        {{"atack", "haha"}, "haha", "dog_haha_0"},
        {{"bird2", "haha"}, "haha", "dog_haha_0"},
        {{"haha", "hit"}, "hit", "dog_hit_0"},
        {{"hit", "move", "atack", "bird1", "bird2", "haha"}, "hit", "dog_hit_0"},
        // the game's parameter is spelled "atack"; the usual spelling means nothing
        {{"attack"}, "idle", "dog_idle_0"},
    };
    for (const ParamCase& c : cases) {
        SCOPED_TRACE(c.state);
        Animator* a = Animated(content::DogController());
        for (const auto& p : c.set) a->SetBool(p, true);
        a->Advance(0);
        EXPECT_EQ(a->currentState(), c.state);
        EXPECT_EQ(Shown(), c.firstFrame);
    }
}

TEST_F(CreatureArtTest, DogAttackEndsHiddenAndStaysThereWhileWalkingLoops) {
    Animator* a = Animated(content::DogController());
    a->SetBool("atack", true);
    a->Advance(0);
    // The attack does not loop: after its last frame it must hold that one for as long as the
    // parameter stays on.
    for (int i = 0; i < 300; ++i) a->Advance(1.f / 60);  // five seconds of birds
    EXPECT_EQ(Shown(), "dog_attack_3");

    a->SetBool("atack", false);
    a->SetBool("move", true);
    // Enters the walk before collecting starts, so that the held attack frame is not counted among
    // the pictures seen.
    a->Advance(0);
    std::set<std::string> seen;
    for (int i = 0; i < 120; ++i) {
        a->Advance(1.f / 60);
        seen.insert(Shown());
    }
    // Comparing the whole set checks two things: all four walking frames came up in the two
    // seconds, and nothing else did.
    EXPECT_EQ(seen,
              (std::set<std::string>{"dog_walk_0", "dog_walk_1", "dog_walk_2", "dog_walk_3"}));
}

TEST_F(CreatureArtTest, DogLeavesTheAttackForTheBirdsAfterAWonWave) {
    Animator* a = Animated(content::DogController());
    a->SetBool("atack", true);
    a->Advance(0);
    // Long enough for the attack to be resting on its last frame, from which the switch below must
    // still work and start at the new state's frame 0.
    a->Advance(3);
    a->SetBool("atack", false);
    a->SetBool("bird2", true);
    a->Advance(0.01f);
    EXPECT_EQ(Shown(), "dog_bird2_0");
}

TEST_F(CreatureArtTest, EffectsPlayOnceThroughEveryFrameWithinTheirLifetime) {
    const std::vector<std::pair<const char*, int>> effects = {
        {"fx_hit", 4}, {"fx_tpout", 4}, {"fx_tpin", 4}, {"fx_shot", 3}, {"fx_splinter", 3}};
    for (const auto& [name, frames] : effects) {
        SCOPED_TRACE(name);
        Animator* a = Animated(content::EffectController(name));
        a->Advance(0);
        // Starts with the first frame and grows only when the picture changes, so a loop back
        // would add frame 0 a second time and break the comparison.
        std::vector<std::string> order{Shown()};
        const float dt = 0.01f;
        float lastFrameAt = -1;
        for (float t = dt; t < 0.5f; t += dt) {
            a->Advance(dt);
            if (Shown() != order.back()) order.push_back(Shown());
            // Keeps the time at which the last frame first appears. If it never does, the value
            // stays -1 and fails the lower limit below.
            if (lastFrameAt < 0 && a->currentFrame() == frames - 1) lastFrameAt = t;
        }
        std::vector<std::string> expected;
        for (int i = 0; i < frames; ++i)
            expected.push_back(std::string(name) + "_" + std::to_string(i));
        EXPECT_EQ(order, expected);  // each frame once, in order, no wrap
        EXPECT_GT(lastFrameAt, 0.15f);
        EXPECT_LT(lastFrameAt, 0.35f);
    }
}

}  // namespace

// The curtain: its two movements, the wait, the sound and its restarts.
#include "scenes/LoadingScene.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "model/GamePrefs.h"
#include "support/harness.h"
#include "support/play_fixture.h"

namespace {

using engine::Vec3;

// Moves a curtain between three points on a line: it rests at 20, covers the scene at 0 and leaves
// towards -20. Opening waits 0.2 s over the scene, then slides out and jumps back to rest. Closing
// slides from rest to the covering point, and the load follows one frame later. Build registers
// three identical scenes, so a load brings a fresh curtain whose behaviour can be followed in
// turn. The tests step in 0.1 s frames, which puts the two-frame movements at exact halves.
constexpr float kStartX = 20, kLoadX = 0, kEndX = -20;

class CurtainTest : public testing_support::EngineTest {
  protected:
    // A scene with nothing but a curtain; "Next" is another such scene.
    void Build(bool startShow) {
        for (const char* name : {"Here", "Next", "Other"}) {
            // The builder runs at every load of the scene and sets curtain and sound again, so
            // after a change of scene the members refer to the new curtain and not to the
            // destroyed one.
            engine().RegisterScene(name, [this, startShow](engine::Engine& e) {
                auto point = [&](const char* n, float x) {
                    engine::Object* o = e.CreateObject(n);
                    o->setPosition({x, 0, 0});
                    return o;
                };
                engine::Object* start = point("Start", kStartX);
                engine::Object* load = point("Load", kLoadX);
                engine::Object* end = point("End", kEndX);
                engine::Object* c = e.CreateObject("Curtain");
                // Placed at rest by hand, so a curtain without startShow has a defined place
                // before its first frame.
                c->setPosition({kStartX, 0, 0});
                sound = c->AddComponent<engine::AudioSource>();
                sound->clip = testing_support::MakeClip("swoosh", 0.1f);
                curtain = c->AddComponent<LoadingScene>();
                curtain->startPoint = start;
                curtain->loadPoint = load;
                curtain->endPoint = end;
                curtain->startShow = startShow;
            });
        }
        ASSERT_TRUE(engine().LoadSceneNow("Here"));
    }
    float X() const { return curtain->gameObject().position().x; }
    int Swooshes() const {
        int n = 0;
        // Counts by clip name, whatever voice played it, so sounds from earlier curtains in the
        // same test are included.
        for (auto& [voice, clip] : h.audio->playLog) n += clip == "swoosh";
        return n;
    }
    // Runs the opening (wait and movement). Frames of 0.1 s keep the timers exact.
    void Open() { Step(4, kDt); }
    // Two frames of waiting and two of movement make the four that Open runs.
    static constexpr float kDt = 0.1f;

    LoadingScene* curtain = nullptr;
    engine::AudioSource* sound = nullptr;
};

TEST_F(CurtainTest, OpensAfterCoveringTheNewSceneForAWhile) {
    Build(true);
    Step(1, kDt);
    EXPECT_FLOAT_EQ(X(), kLoadX) << "the scene starts covered";
    Step(1, kDt);
    EXPECT_FLOAT_EQ(X(), kLoadX) << "0.2 s of waiting";
    EXPECT_EQ(Swooshes(), 0);
    Step(1, kDt);  // the wait is over: the sound, and half the way out
    EXPECT_EQ(Swooshes(), 1);
    EXPECT_NEAR(X(), kEndX * 0.5f, 1e-3);
    Step(1, kDt);
    EXPECT_FLOAT_EQ(X(), kStartX) << "at the end it jumps back to rest";
    Step(10, kDt);
    EXPECT_FLOAT_EQ(X(), kStartX);
    EXPECT_EQ(Swooshes(), 1) << "the opening sound plays once";
    EXPECT_GE(sound->pitch(), 0.8f);
    EXPECT_LE(sound->pitch(), 1.0f);
}

TEST_F(CurtainTest, WithoutStartShowItRestsSilentlyUntilAsked) {
    Build(false);
    Step(20, kDt);
    EXPECT_FLOAT_EQ(X(), kStartX);
    EXPECT_EQ(Swooshes(), 0);
}

// A wider window moves the start point further out: a curtain at rest must
// follow it, after the opening and when it never moved at all.
TEST_F(CurtainTest, AtRestItFollowsTheStartPointWhenTheWindowChanges) {
    for (bool startShow : {true, false}) {
        SCOPED_TRACE(startShow ? "after the opening" : "resting from the start");
        Build(startShow);
        Open();
        ASSERT_FLOAT_EQ(X(), kStartX);
        // Moves the point from 20 to 40; the curtain must take the new place in the very next
        // frame, without a movement or a load.
        curtain->startPoint->setPosition({kStartX * 2, 0, 0});
        Step(1, kDt);
        EXPECT_FLOAT_EQ(X(), kStartX * 2);
    }
}

TEST_F(CurtainTest, ClosesThenLoadsInTheFollowingFrame) {
    Build(false);
    Step();
    curtain->LoadScene("Next");
    EXPECT_EQ(Swooshes(), 1) << "the closing sound plays at once";
    EXPECT_TRUE(curtain->closing());
    Step(1, kDt);
    // The way from 20 to 0 takes 0.2 s, so one frame of 0.1 s leaves the curtain at 10.
    EXPECT_NEAR(X(), kStartX * 0.5f, 1e-3);
    Step(1, kDt);
    EXPECT_FLOAT_EQ(X(), kLoadX) << "covering the screen";
    EXPECT_EQ(engine().sceneName(), "Here");
    Step(1, kDt);
    EXPECT_EQ(engine().sceneName(), "Next");
    EXPECT_EQ(engine().sceneLoads(), 2);
}

TEST_F(CurtainTest, SoundsOffKeepsTheMovementsAndSilencesThem) {
    GamePrefs::SetCanPlaySounds(false);
    Build(true);
    // The same four frames as with sound: the timing must not hang on a sound having been played.
    Open();
    EXPECT_FLOAT_EQ(X(), kStartX);
    curtain->LoadScene("Next");
    Step(2, kDt);
    EXPECT_FLOAT_EQ(X(), kLoadX);
    Step(1, kDt);
    EXPECT_EQ(engine().sceneName(), "Next");
    EXPECT_EQ(Swooshes(), 0);
}

TEST_F(CurtainTest, ALongFrameEndsTheMovementAtOnceAndTheLoadFollows) {
    Build(false);
    Step();
    curtain->LoadScene("Next");
    // One frame longer than the whole 0.2 s movement. The curtain must stop at the covering point
    // instead of passing it, and the load still waits for the next frame.
    Step(1, 0.5f);
    EXPECT_FLOAT_EQ(X(), kLoadX);
    EXPECT_EQ(engine().sceneName(), "Here");
    Step(1, 0.5f);
    EXPECT_EQ(engine().sceneName(), "Next");
}

TEST_F(CurtainTest, ASecondLoadRestartsTheClosingAndItsTargetWins) {
    Build(false);
    Step();
    curtain->LoadScene("Next");
    Step(1, kDt);
    // The curtain is at 10 by now. Had it simply gone on, the next frame would bring it to 0;
    // being at 10 again shows that it started over from 20.
    curtain->LoadScene("Other");
    Step(1, kDt);
    EXPECT_NEAR(X(), kStartX * 0.5f, 1e-3) << "closing again from the start point";
    EXPECT_EQ(curtain->target(), "Other");
    Step(2, kDt);
    EXPECT_EQ(engine().sceneName(), "Other");
    EXPECT_EQ(engine().sceneLoads(), 2) << "one load only";
}

TEST_F(CurtainTest, ALoadDuringTheOpeningClosesFromTheStartPoint) {
    Build(true);
    Step(3, kDt);  // waiting done, half way out
    ASSERT_NEAR(X(), kEndX * 0.5f, 1e-3);
    // The curtain stands at -10, on the far side. It must jump to 20 and come in from there, so
    // one frame later it is at 10.
    curtain->LoadScene("Next");
    Step(1, kDt);
    EXPECT_NEAR(X(), kStartX * 0.5f, 1e-3);
    Step(2, kDt);
    EXPECT_EQ(engine().sceneName(), "Next");
}

TEST_F(CurtainTest, ALoadDuringTheWaitTakesEffectAfterIt) {
    Build(true);
    Step(1, kDt);
    curtain->LoadScene("Next");
    Step(1, kDt);
    EXPECT_FLOAT_EQ(X(), kLoadX) << "still waiting, covering";
    // The exact frame is left open; the load only has to come within five frames once the wait is
    // over.
    ASSERT_TRUE(StepUntil([&] { return engine().sceneName() == "Next"; }, 5, kDt));
}

TEST_F(CurtainTest, AnUnknownSceneOpensTheCurtainAgain) {
    Build(false);
    Step();
    curtain->LoadScene("Nowhere");
    // Two frames to close and a third in which the load fails, which is logged while the old scene
    // stays.
    Step(3, kDt);
    EXPECT_EQ(engine().sceneName(), "Here");
    EXPECT_TRUE(log.Contains("no scene \"Nowhere\""));
    // Two frames are enough, so the curtain opens again straight away, without the 0.2 s wait of a
    // new scene.
    Step(2, kDt);
    EXPECT_FLOAT_EQ(X(), kStartX) << "uncovered, back at rest";
}

// A seed must replay the same play, whatever the curtains did before it.
TEST_F(CurtainTest, TheSoundsPitchLeavesThePlaysRandomSequenceAlone) {
    Build(true);
    // A copy of the generator's state, taken before the curtains play their sounds. If one of them
    // drew from the engine's generator, the next numbers of the two would differ.
    engine::Random before = engine().random();
    Open();
    curtain->LoadScene("Next");
    // Covers the closing, the load and the first frame of the new scene's curtain.
    Open();
    EXPECT_EQ(engine().random().NextU64(), before.NextU64());
}

// Every scene brings a curtain of its own; the pitch each one opens with must
// still differ from the last one's, or the random pitch is heard as a fixed one.
TEST_F(CurtainTest, EachNewCurtainOpensAtAPitchOfItsOwn) {
    Build(true);
    std::vector<float> openings;
    for (const char* next : {"Next", "Other", "Next", "Other", "Next"}) {
        Open();
        // Read before LoadScene, which plays the closing sound on the same source and could change
        // the pitch.
        openings.push_back(sound->pitch());
        curtain->LoadScene(next);
        ASSERT_TRUE(StepUntil([&] { return engine().sceneName() == next; }, 5, kDt));
    }
    for (float p : openings) {
        EXPECT_GE(p, 0.8f);
        EXPECT_LE(p, 1.0f);
    }
    // The set drops equal values, so it keeps the size of the list only if the five pitches all
    // differ.
    EXPECT_EQ(std::set<float>(openings.begin(), openings.end()).size(), openings.size())
        << "two curtains opened at the same pitch";
}

}  // namespace

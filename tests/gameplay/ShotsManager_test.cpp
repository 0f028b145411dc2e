/*
 * Checks what a shot does, from the tap on the screen to its effect, sound, counters and the
 * things it hits. Ready starts a play in hundred-birds mode and parks its ten birds along the top,
 * so a tap elsewhere meets nothing unless a test moves something there. Taps go in as world or
 * screen points and are handled in the next step, while ShootAtScreen fires at once; both pass the
 * same locks. Birds, props and the dog each react in their own way, and a bird is scored through
 * the director.
 */
#include "gameplay/ShotsManager.h"

#include <gtest/gtest.h>

#include <set>

#include "gameplay/DamageActor.h"
#include "support/play_fixture.h"

using engine::Vec2;
using engine::Vec3;

namespace {

// Adds a quiet starting position to the play fixture, and helpers that tell shot effects and bonus
// popups from the other objects in their layers.
class ShotsTest : public testing_support::PlayTest {
  protected:
    // A hundred-birds play with its ten birds started, all parked out of the way.
    void Ready() {
        StoreMode(GameMode::BBIRDS_100);
        BuildPlay();
        SkipWalkIn();
        Step();
        auto live = LiveBirds();
        ASSERT_EQ(live.size(), 10u);
        // The birds stand one unit apart from x = -8 to 1 at height 4.2, clear of the points
        // tapped further down.
        for (size_t i = 0; i < live.size(); ++i) Park(live[i], {-8.f + 1.f * float(i), 4.2f});
    }
    // Birds and shot effects share the actor layer, so what remains after taking off the
    // director's birds are the effects.
    size_t ShotEffects() const { return actorLayer->children().size() - bm->birds.size(); }
    std::vector<engine::Object*> Popups() const {
        std::vector<engine::Object*> out;
        for (engine::Object* c : popupLayer->children())
            if (!c->pendingDestroy()) out.push_back(c);
        return out;
    }
};

// The expected outcome of one shot by the number of birds it kills. A null text means that no
// popup appears.
struct BonusCase {
    int kills;
    int bonus2, bonus3, bonusM;
    const char* popupText;
};

class BonusTest : public ShotsTest, public ::testing::WithParamInterface<BonusCase> {};

TEST_P(BonusTest, OneShotKillingSeveralBirdsScoresThemAllAndShowsOnePopup) {
    Ready();
    auto live = LiveBirds();
    int points = 0;
    for (int i = 0; i < GetParam().kills; ++i) {
        // The birds are stacked on one point so that a single tap hits them all. Their points are
        // added up beforehand, as the score must equal that sum.
        Park(live[i], {1, 1});
        points += live[i]->points;
    }
    TapWorld({1, 1, 0});
    Step();
    EXPECT_EQ(bm->killedBirds, GetParam().kills);
    EXPECT_EQ(bm->score, points) << "a bonus adds no points";
    // The counters exclude each other: three kills raise bonus3 and leave bonus2 alone, and from
    // four on it is bonusM.
    EXPECT_EQ(bm->bonus2, GetParam().bonus2);
    EXPECT_EQ(bm->bonus3, GetParam().bonus3);
    EXPECT_EQ(bm->bonusM, GetParam().bonusM);
    auto popups = Popups();
    if (!GetParam().popupText) {
        EXPECT_TRUE(popups.empty());
        return;
    }
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0]->GetComponent<engine::Label>()->text, GetParam().popupText);
    EXPECT_NEAR(popups[0]->position().x, 1.f, 1e-3);
    // The popup stands half a unit above the tapped point, at 1 + 0.5.
    EXPECT_NEAR(popups[0]->position().y, 1.5f, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Kills, BonusTest,
                         ::testing::Values(BonusCase{1, 0, 0, 0, nullptr},
                                           BonusCase{2, 1, 0, 0, "x2"}, BonusCase{3, 0, 1, 0, "x3"},
                                           BonusCase{4, 0, 0, 1, "MULTI"},
                                           BonusCase{5, 0, 0, 1, "MULTI"}));

TEST_F(ShotsTest, TapOnEmptySkyShowsTheEffectPlaysTheSoundAndCounts) {
    Ready();
    size_t before = ShotEffects();
    TapWorld({3, 0, 0});
    Step();
    EXPECT_EQ(ShotEffects(), before + 1);
    EXPECT_EQ(shots->shots, 1);
    EXPECT_EQ(shots->allShots, 1);
    EXPECT_EQ(bm->killedBirds, 0);
    ASSERT_EQ(PlaysOf("shot"), 1);
    // The log holds all sounds played, so the shot is picked out by its clip name before its
    // volume and pitch are checked.
    for (auto& [id, clip] : h.audio->playLog) {
        if (clip != "shot") continue;
        const headless::Audio::Voice* v = h.audio->voice(id);
        ASSERT_NE(v, nullptr);
        EXPECT_FLOAT_EQ(v->volume, 0.35f);
        EXPECT_GE(v->pitch, 0.8f);
        EXPECT_LE(v->pitch, 1.f);
    }
    // New children go to the end of the layer, so the last one is the effect of this shot.
    engine::Object* fx = actorLayer->children().back();
    EXPECT_NEAR(fx->position().x, 3.f, 1e-3);
    EXPECT_NEAR(fx->position().y, 0.f, 1e-3);
}

TEST_F(ShotsTest, EffectTakesOneOfSixteenLooks) {
    Ready();
    std::set<std::pair<int, int>> looks;
    // The look is random. With 200 draws, missing one of 16 equally likely looks is very
    // improbable.
    for (int i = 0; i < 200; ++i) {
        TapWorld({3, -1, 0});
        Step();
        engine::Object* fx = actorLayer->children().back();
        int turn = int(std::lround(fx->rotation())) % 360;
        Vec3 s = fx->localScale();
        EXPECT_EQ(std::fabs(s.x), 1.f);
        EXPECT_EQ(std::fabs(s.y), 1.f);
        // Turns are brought into 0 to 359, so -90 and 270 count as one. The two mirror signs give
        // 3, 1, -1 or -3, a different number for each combination.
        looks.insert({(turn + 360) % 360, int(s.x) * 2 + int(s.y)});
    }
    EXPECT_EQ(looks.size(), 16u);
}

TEST_F(ShotsTest, TapsWhilePausedOrNotAllowedDoNothing) {
    StoreMode(GameMode::BBIRDS_100);
    BuildPlay();
    Step();
    size_t effects = actorLayer->children().size();
    TapWorld({0, 0, 0});
    Step();
    EXPECT_EQ(shots->allShots, 0) << "before the dog's walk-in ends";
    SkipWalkIn();
    effects = actorLayer->children().size();
    gm->SetPause(true);
    TapWorld({0, 0, 0});
    Step();
    // The direct call is tried as well as the tap, because it does not go through the input and
    // has to respect the pause by itself.
    shots->ShootAtScreen({640, 360});
    EXPECT_EQ(shots->allShots, 0);
    EXPECT_EQ(actorLayer->children().size(), effects);
    EXPECT_EQ(PlaysOf("shot"), 0);
    gm->SetPause(false);
    // With the pause lifted, the separate shooting lock must be enough to stop a shot.
    shots->SetCanShot(false);
    shots->ShootAtScreen({640, 360});
    EXPECT_EQ(shots->allShots, 0);
    shots->SetCanShot(true);
    shots->ShootAtScreen({640, 360});
    EXPECT_EQ(shots->allShots, 1) << "the autoplayer's shot counts like a tap";
}

TEST_F(ShotsTest, TapOnAUiButtonIsNotAShot) {
    Ready();
    engine::Object* canvasObj = engine().CreateObject("Canvas");
    canvasObj->AddComponent<engine::Canvas>()->camera = camera;
    canvasObj->AddComponent<engine::RectTransform>();
    engine::Object* button = engine().CreateObject("Pause", canvasObj);
    // Stretched over the whole canvas, the button lies under the tap at the middle of the screen.
    button->AddComponent<engine::RectTransform>()->Stretch();
    int clicks = 0;
    button->AddComponent<engine::Button>()->onClick = [&] { ++clicks; };
    Step();
    TapScreen({640, 360});
    Step();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(shots->allShots, 0);
}

TEST_F(ShotsTest, TapOnABirdAlreadyHitCountsAShotButNoKill) {
    Ready();
    Bird* b = LiveBirds()[0];
    Park(b, {2, 0});
    // This first hit makes the one kill. The score is read after it, so anything the tap added
    // would show.
    b->Hit();
    int score = bm->score;
    TapWorld({2, 0, 0});
    Step();
    EXPECT_EQ(shots->shots, 1);
    EXPECT_EQ(bm->killedBirds, 1);
    EXPECT_EQ(bm->score, score);
}

TEST_F(ShotsTest, EveryBirdWithinThreeAndAHalfUnitsHearsTheShot) {
    Ready();
    auto live = LiveBirds();
    // All birds are made fearful, which leaves the distance as the one thing that decides who
    // reacts.
    for (Bird* b : live) b->fear = true;
    Park(live[0], {0, 0});     // hit by the shot
    // 3.2 lies inside the hearing radius of 3.5 and 4.2 outside it. An acceleration above zero is
    // the sign that a bird has heard the shot.
    Park(live[1], {3.2f, 0});  // near
    Park(live[2], {0, 4.2f});  // too far
    TapWorld({0, 0, 0});
    Step();
    EXPECT_TRUE(live[0]->isHit);
    EXPECT_GT(live[0]->acceleration, 0.f) << "the bird hit by the shot hears it too";
    EXPECT_GT(live[1]->acceleration, 0.f);
    EXPECT_EQ(live[2]->acceleration, 0.f);
}

TEST_F(ShotsTest, TapOnAPropSendsItTheShotPoint) {
    Ready();
    engine::Object* prop = engine().CreateObject("Fence");
    prop->setTag("DamageActor");
    prop->setPosition({4, -2, 0});
    // The box covers x from 3 to 5 and y from -2.5 to -1.5. The tap at 4.5 is inside but off the
    // centre, so the splinters' place tells the shot point from the prop's own position.
    prop->AddComponent<engine::BoxCollider2D>()->size = {2, 1};
    auto* skinObj = engine().CreateObject("skin", prop);
    auto* actor = prop->AddComponent<DamageActor>();
    actor->skin = skinObj->AddComponent<engine::SpriteRenderer>();
    engine::Object* fx = engine().CreateTemplate("splinters");
    actor->hitEfect = fx;
    Step();
    TapWorld({4.5f, -2, 0});
    Step();
    EXPECT_EQ(actor->health, 9.f);
    engine::Object* shown = nullptr;
    // The splinters are looked for among the root objects, as they are not attached to the prop.
    for (engine::Object* r : engine().roots())
        if (r->name() == "splinters(Clone)") shown = r;
    ASSERT_NE(shown, nullptr);
    EXPECT_NEAR(shown->position().x, 4.5f, 1e-3);
    EXPECT_NEAR(shown->position().y, -2.f, 1e-3);
    EXPECT_EQ(log.CountErrors(), 0);
}

TEST_F(ShotsTest, TapOnTheDogSendsItHit) {
    Ready();
    // Sends the dog on its way back without waiting for it, since the hit state expected below
    // belongs to that stage.
    dog->Move();
    ASSERT_EQ(dog->state(), Dog::AnimationStatus::MOVE_BACK);
    TapWorld(dog->gameObject().position());
    Step();
    EXPECT_EQ(dog->state(), Dog::AnimationStatus::ATACK_BACK);
    EXPECT_EQ(shots->allShots, 1);
}

}  // namespace

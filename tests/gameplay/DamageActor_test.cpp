/*
 * Tests two small behaviours on a bare engine, without a play: a prop that wears down through its
 * skins as it is hit, and the bonus popup that appears, holds and fades out. PropTest builds a
 * prop and turns the sprite on show into an index, so wear can be compared with a table. PopupTest
 * clones a template under a layer and follows its scale, colour and tilt frame by frame. The last
 * test builds an engine for each row to check where a popup is placed.
 */
#include "gameplay/DamageActor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>

#include "gameplay/BonusHit.h"
#include "support/harness.h"

using engine::Color;
using engine::Object;
using engine::Vec3;

namespace {

class PropTest : public testing_support::EngineTest {
  protected:
    // The skin is a child object, so it can be hidden while the prop itself stays active and still
    // receives hits. The skins are pointers into this fixture's array, which limits skinCount to
    // 3. All fields are set before Step, so the prop starts with them in place.
    DamageActor* MakeProp(int skinCount, bool withEffect) {
        Object* prop = engine().CreateObject("Barrel");
        prop->setTag("DamageActor");
        Object* skinObj = engine().CreateObject("skin", prop);
        auto* a = prop->AddComponent<DamageActor>();
        a->skin = skinObj->AddComponent<engine::SpriteRenderer>();
        for (int i = 0; i < skinCount; ++i) a->skins.push_back(&sprites[i]);
        if (withEffect) a->hitEfect = effect = engine().CreateTemplate("chips");
        Step();
        return a;
    }
    int Effects() const {
        int n = 0;
        // Clones already marked for destruction are left out, so the count covers effects still in
        // the scene.
        for (Object* r : engine_->roots()) n += r->name() == "chips(Clone)" && !r->pendingDestroy();
        return n;
    }
    // -1: hidden, else the index of the look shown.
    int Look(const DamageActor* a) const {
        if (!a->skin->gameObject().activeSelf()) return -1;
        for (int i = 0; i < 3; ++i)
            if (a->skin->sprite == &sprites[i]) return i;
        // The skin is visible but shows none of the known sprites.
        return -2;
    }
    static engine::Sprite Named(const char* name) {
        engine::Sprite s;
        s.name = name;
        return s;
    }
    // Ordered from most worn to intact: the last skin is the one shown at full health.
    engine::Sprite sprites[3] = {Named("broken"), Named("cracked"), Named("whole")};
    Object* effect = nullptr;
};

TEST_F(PropTest, LooksByHitsWithThreeSkinsAndGoneAtTheFourteenth) {
    DamageActor* a = MakeProp(3, true);
    EXPECT_EQ(Look(a), 2) << "intact on start";
    // Hits 1..14 -> health 9..-4.
    const int expected[] = {2, 2, 2, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, -1};
    for (int hit = 1; hit <= 14; ++hit) {
        // Sent by name, the way a prop can be hit without the sender knowing its type; the other
        // tests call Hit directly.
        a->gameObject().SendMessage("Hit", Vec3{1, 2, 0});
        SCOPED_TRACE("hit " + std::to_string(hit));
        EXPECT_EQ(a->health, 10.f - hit);
        EXPECT_EQ(Look(a), expected[hit - 1]);
    }
    a->gameObject().SendMessage("Hit", Vec3{1, 2, 0});
    EXPECT_EQ(a->health, -5.f) << "a hidden prop keeps taking hits";
    EXPECT_EQ(Look(a), -1);
    EXPECT_EQ(log.CountErrors(), 0);
}

TEST_F(PropTest, EffectOnlyWhileHealthIsAboveZeroAndAtTheShotPoint) {
    DamageActor* a = MakeProp(3, true);
    a->Hit({3, -1, 0});
    ASSERT_EQ(Effects(), 1);
    for (Object* r : engine().roots())
        if (r->name() == "chips(Clone)") {
            EXPECT_EQ(r->position(), (Vec3{3, -1, 0}));
        }
    // Thirteen hits in all. The effect depends on the health before the hit: the tenth starts at 1
    // and still shows, while the last three start at 0, -1 and -2 and do not.
    for (int i = 0; i < 12; ++i) a->Hit({3, -1, 0});
    EXPECT_EQ(Effects(), 10) << "the hits at health 0 and below show nothing";
}

TEST_F(PropTest, WithoutAnEffectItStillWears) {
    DamageActor* a = MakeProp(3, false);
    for (int i = 0; i < 4; ++i) a->Hit({0, 0, 0});
    EXPECT_EQ(a->health, 6.f);
    EXPECT_EQ(Look(a), 1);
}

TEST_F(PropTest, OneSkinLastsDownToMinusNine) {
    DamageActor* a = MakeProp(1, false);
    // With one skin the same rule gives health / 10: -9 is cut to 0 and still shows, while the
    // twentieth hit reaches -10 and hides it.
    for (int i = 0; i < 19; ++i) a->Hit({0, 0, 0});
    EXPECT_EQ(a->health, -9.f);
    EXPECT_EQ(Look(a), 0);
    a->Hit({0, 0, 0});
    EXPECT_EQ(Look(a), -1);
}

TEST_F(PropTest, NoSkinsMeansNothingToShowButNoFault) {
    DamageActor* a = MakeProp(0, false);
    a->Hit({0, 0, 0});
    EXPECT_EQ(a->health, 9.f);
    // With no skins to choose from, the hit still costs one health and the skin object is left
    // active.
    EXPECT_TRUE(a->skin->gameObject().activeSelf());
}

class PopupTest : public testing_support::EngineTest {
  protected:
    // The colours are chosen to tell the parts apart: the label is opaque orange, so a lost colour
    // channel would show, and the shadow starts at half opacity, so its change to full opacity can
    // be seen.
    PopupTest() {
        tmpl = engine().CreateTemplate("double");
        auto* l = tmpl->AddComponent<engine::Label>();
        l->color = Color{1, 0.5f, 0, 1};
        tmpl->AddComponent<engine::Shadow>()->effectColor = Color{0, 0, 0, 0.5f};
        tmpl->AddComponent<BonusHit>();
        layer = engine().CreateObject("hud");
    }
    Object* Pop() { return engine().Clone(*tmpl, Vec3{1, 1.5f, 0}, 0.f, layer); }
    Object* tmpl = nullptr;
    Object* layer = nullptr;
};

TEST_F(PopupTest, AppearsHoldsVanishesAndRemovesItself) {
    Object* p = Pop();
    // The popup destroys itself at the end, so the Ref is what tells whether it still exists.
    engine::Ref<Object> ref = p;
    auto* label = p->GetComponent<engine::Label>();
    auto* shadow = p->GetComponent<engine::Shadow>();
    // 0.0625 is exact in binary, so the summed times below carry no rounding error.
    const float dt = 0.0625f;
    // The pop-in lasts 0.2 s, so u = 0.0625 / 0.2 = 0.3125. Over it alpha rises from 0 to 1 and
    // the scale shrinks from 1.2 to 1, in the plane alone: z stays at 1.
    Step(1, dt);  // t = 0.0625: u = 0.3125
    EXPECT_NEAR(label->color.a, 0.3125f, 1e-5);
    EXPECT_FLOAT_EQ(label->color.r, 1.f);
    EXPECT_NEAR(p->localScale().x, 1.2f - 0.2f * 0.3125f, 1e-5);
    EXPECT_EQ(p->localScale().z, 1.f);
    EXPECT_NEAR(shadow->effectColor.a, 0.3125f, 1e-5);
    float tilt = p->rotation();
    // The tilt is a whole number of degrees from -20 to 19.
    EXPECT_EQ(tilt, std::round(tilt));
    EXPECT_GE(tilt, -20.f);
    EXPECT_LE(tilt, 19.f);

    Step(2, dt);  // t = 0.1875, the last frame of the pop-in
    // Kept because the hold does not round the scale off to 1: it stays at the 1.0125 reached in
    // the last pop-in frame.
    float popped = p->localScale().x;
    EXPECT_NEAR(popped, 1.2f - 0.2f * 0.9375f, 1e-5);
    Step(1, dt);  // t = 0.25: hold, the scale as the pop-in left it
    EXPECT_EQ(label->color, (Color{1, 0.5f, 0, 1}));
    EXPECT_EQ(shadow->effectColor, (Color{0, 0, 0, 1}));
    EXPECT_EQ(p->localScale().x, popped);
    Step(4, dt);  // t = 0.5: vanish, u = 0
    Step(2, dt);  // t = 0.625: u = 5/12
    // The vanishing starts at 0.5 s and lasts 0.3 s. This time z shrinks along with x, down
    // towards 0.2.
    float u = 0.125f / 0.3f;
    EXPECT_NEAR(p->localScale().x, 1 - 0.8f * u, 1e-5);
    EXPECT_NEAR(p->localScale().z, 1 - 0.8f * u, 1e-5);
    EXPECT_NEAR(label->color.a, 1 - u, 1e-5);
    EXPECT_NEAR(shadow->effectColor.a, 1 + u, 1e-5) << "the shadow stays opaque";
    Step(2, dt);  // t = 0.75
    EXPECT_FALSE(ref.gone());
    // The end lies at 0.8 s: at 0.75 the popup is still there, at 0.8125 it is gone.
    Step(1, dt);  // t = 0.8125
    EXPECT_TRUE(ref.gone());
}

// Runs a given action from inside a frame's updates, which a test cannot do from outside Step. The
// action is cleared after its first run, so later frames do not repeat it.
class PopAtUpdate : public engine::Behaviour<PopAtUpdate> {
  public:
    std::function<void()> pop;
    void Update() override {
        if (pop) pop();
        pop = nullptr;
    }
};

TEST_F(PopupTest, APopupClonedMidFrameIsNotDrawnBeforeItStarts) {
    auto* popper = engine().CreateObject("popper")->AddComponent<PopAtUpdate>();
    Object* popped = nullptr;
    popper->pop = [&] { popped = Pop(); };
    Step();  // cloned during this frame's updates, drawn at its end, started next frame
    ASSERT_NE(popped, nullptr);
    // A clone is drawn once before its first update, so it has to be invisible from the moment it
    // is made or it would flash at full size and colour.
    EXPECT_EQ(popped->GetComponent<engine::Label>()->color.a, 0.f);
    EXPECT_EQ(popped->GetComponent<engine::Shadow>()->effectColor.a, 0.f);
    // 0.1 s is half of the 0.2 s pop-in, hence alpha 0.5. Green is back at the template's 0.5, so
    // the fade changes alpha without losing the designed colour.
    Step(1, 0.1f);  // started: fading in towards the designed colour
    EXPECT_NEAR(popped->GetComponent<engine::Label>()->color.a, 0.5f, 1e-5);
    EXPECT_FLOAT_EQ(popped->GetComponent<engine::Label>()->color.g, 0.5f);
}

TEST_F(PopupTest, PopupsTiltIndependently) {
    std::set<float> tilts;
    for (int i = 0; i < 6; ++i) Pop();
    Step();
    // Popups are cloned as children of the layer, so its children are the six made here.
    for (Object* c : layer->children()) tilts.insert(c->rotation());
    EXPECT_GT(tilts.size(), 1u);
}

// A double hit near a corner used to show as "BLE HI": the popup moves inwards
// until it is whole inside its layer, below the counters' band at the top.
TEST(PopupPlacement, AShotAtAnEdgeKeepsTheWholePopupInsideItsLayer) {
    struct Row {
        const char* name;
        engine::Vec2 at;  // where the shot lands, in the layer's units from its centre
    };
    const Row rows[] = {{"top left", {-640, 360}},     {"top right", {640, 360}},
                        {"bottom left", {-640, -360}}, {"bottom right", {640, -360}},
                        {"left edge", {-700, 0}},      {"middle", {0, 0}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new engine for every row keeps popups of earlier rows out of the layer.
        engine::Engine e(headless::MakePlatform(nullptr));
        Object* layer = e.CreateObject("layer");
        auto* lrt = layer->AddComponent<engine::RectTransform>();
        lrt->sizeDelta = {1280, 720};
        Object* tmpl = e.CreateTemplate("double");
        tmpl->AddComponent<engine::RectTransform>()->sizeDelta = {460, 80};
        tmpl->AddComponent<engine::Label>()->text = "DOUBLE HIT";
        // Keeps the top 96 units free, so the upper limit for the popup is 360 - 96 = 264.
        tmpl->AddComponent<BonusHit>()->topInset = 96;
        Object* p = e.Clone(*tmpl, Vec3{row.at.x, row.at.y, 0}, 0.f, layer);
        e.Step(1.f / 60.f);
        // The popup's corners at its largest, in the layer's space.
        const float rad = p->localRotation() * 3.14159265f / 180.f;
        // The tilt turns the corners, so the box has to be rotated before it is compared with the
        // layer's edges.
        const float c = std::cos(rad), s = std::sin(rad);
        const Vec3 at = p->localPosition();
        for (float sx : {-1.f, 1.f}) {
            for (float sy : {-1.f, 1.f}) {
                // Half of 460 x 80 at the starting scale of 1.2 is 276 x 48. Untilted, a popup
                // from the top left corner would therefore need its centre at x = -364 or more and
                // y = 216 or less. The limits below allow half a unit for rounding.
                const float x = sx * 230 * 1.2f, y = sy * 40 * 1.2f;
                const float cx = at.x + x * c - y * s, cy = at.y + x * s + y * c;
                EXPECT_GE(cx, -640.5f);
                EXPECT_LE(cx, 640.5f);
                EXPECT_GE(cy, -360.5f);
                EXPECT_LE(cy, 360.5f - 96);
            }
        }
        // Even at a 20 degree tilt the box reaches about 276 sideways and 140 upwards, so it fits
        // around the centre and must not be moved.
        if (std::string(row.name) == "middle") {
            EXPECT_FLOAT_EQ(at.x, 0) << "a popup with room stays where the shot was";
            EXPECT_FLOAT_EQ(at.y, 0);
        }
    }
}

}  // namespace

/*
 * Plays the panel's show and hide animations and the image blink in fixed frame steps and compares
 * scale, colour and active state along the way. Show() goes from double size and the hide colour
 * to normal size and the show colour; Hide() runs the other way and then switches the object off.
 * Both set their starting look at once, before a frame passes, and the frames do the rest.
 */
#include "effects/HudPanel.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/harness.h"

using engine::Color;
using engine::Vec3;

namespace {

class HudPanelTest : public testing_support::EngineTest {
  protected:
    // The Step() at the end lets an active panel start and find its image. An inactive one doesn't
    // run yet, so it starts only after Show() activates it.
    HudPanel* MakePanel(bool withImage, bool active = true) {
        engine::Object* o = engine().CreateObject("Panel");
        if (withImage) image = o->AddComponent<engine::Image>();
        HudPanel* p = o->AddComponent<HudPanel>();
        p->showColor = Color{1, 1, 1, 0.8f};
        p->hideColor = Color{1, 1, 1, 0};
        p->showTime = p->hideTime = 0.5f;  // whole frames of 0.125 s
        o->SetActive(active);
        Step();
        return p;
    }
    engine::Image* image = nullptr;
};

// One of four frames is a quarter of the way: scale 2 - 0.25 = 1.75 and alpha 0.8 / 4 = 0.2.
TEST_F(HudPanelTest, ShowGrowsFromTheHiddenLookToTheShownLook) {
    HudPanel* p = MakePanel(true);
    engine::Object& o = p->gameObject();
    p->Show();
    EXPECT_EQ(o.localScale(), (Vec3{2, 2, 2}));
    EXPECT_EQ(image->color, p->hideColor);
    Step(1, 0.125f);
    EXPECT_NEAR(o.localScale().x, 1.75f, 1e-5);
    EXPECT_NEAR(image->color.a, 0.2f, 1e-5);
    Step(3, 0.125f);
    EXPECT_EQ(o.localScale(), (Vec3{1, 1, 1}));
    EXPECT_NEAR(image->color.a, 0.8f, 1e-5);
    Step(5, 0.125f);
    EXPECT_EQ(o.localScale(), (Vec3{1, 1, 1})) << "the shown look stays";
    EXPECT_TRUE(p->showStart);
    EXPECT_TRUE(o.activeSelf());
}

// Halfway through, the scale is 1.5 and the alpha 0.4. The fourth frame reaches the hidden look
// with the timer at 0, and it takes a fifth to switch the panel off.
TEST_F(HudPanelTest, HideShrinksBackAndDeactivatesOnceTheTimerIsBelowZero) {
    HudPanel* p = MakePanel(true);
    engine::Object& o = p->gameObject();
    p->Hide();
    EXPECT_EQ(o.localScale(), (Vec3{1, 1, 1}));
    EXPECT_NEAR(image->color.a, 0.8f, 1e-6);
    Step(2, 0.125f);
    EXPECT_NEAR(o.localScale().x, 1.5f, 1e-5);
    EXPECT_NEAR(image->color.a, 0.4f, 1e-5);
    Step(2, 0.125f);  // timer exactly 0: not yet below
    EXPECT_EQ(o.localScale(), (Vec3{2, 2, 2}));
    EXPECT_TRUE(o.activeSelf());
    Step(1, 0.125f);
    EXPECT_FALSE(o.activeSelf());
}

// A frame of 3 s overshoots the 0.5 s animation, and the scale must stop at 1 instead of running
// past it.
TEST_F(HudPanelTest, OneLongFrameEndsEitherAnimation) {
    HudPanel* p = MakePanel(true);
    p->Show();
    Step(1, 3.f);
    EXPECT_EQ(p->gameObject().localScale(), (Vec3{1, 1, 1}));
    p->Hide();
    Step(1, 3.f);
    EXPECT_FALSE(p->gameObject().activeSelf());
}

// The scale of 3 proves that Hide() sets its starting look even on an inactive panel. No frames
// run for it there, so the later Show() has to activate it and play from the start.
TEST_F(HudPanelTest, HideOnAnInactivePanelAndALaterShow) {
    HudPanel* p = MakePanel(true);
    p->Hide();
    Step(10, 0.125f);
    ASSERT_FALSE(p->gameObject().activeSelf());
    p->gameObject().setLocalScale({3, 3, 3});
    p->Hide();
    EXPECT_EQ(p->gameObject().localScale(), (Vec3{1, 1, 1}));
    Step(5, 0.125f);
    EXPECT_FALSE(p->gameObject().activeSelf());
    p->Show();
    EXPECT_TRUE(p->gameObject().activeSelf());
    Step(4, 0.125f);
    EXPECT_EQ(p->gameObject().localScale(), (Vec3{1, 1, 1}));
}

TEST_F(HudPanelTest, PanelThatNeverRanGetsItsColourFromItsFirstFrame) {
    HudPanel* p = MakePanel(true, false);
    image->color = Color{0, 0, 1, 1};
    p->Show();
    EXPECT_EQ(image->color, (Color{0, 0, 1, 1})) << "no image known before the panel starts";
    Step(1, 0.125f);
    EXPECT_NEAR(image->color.a, 0.2f, 1e-5);
    EXPECT_EQ(image->color.b, 1.f);
}

TEST_F(HudPanelTest, PanelWithoutImageAnimatesScaleOnly) {
    HudPanel* p = MakePanel(false);
    p->Show();
    Step(2, 0.125f);
    EXPECT_NEAR(p->gameObject().localScale().x, 1.5f, 1e-5);
    p->Hide();
    Step(5, 0.125f);
    EXPECT_FALSE(p->gameObject().activeSelf());
}

// If the hide were still running, it would switch the panel off by its fifth frame. Eight frames
// are enough to see that Show() cancelled it.
TEST_F(HudPanelTest, ShowDuringAHideRestartsFromTheHiddenLook) {
    HudPanel* p = MakePanel(true);
    p->Hide();
    Step(1, 0.125f);
    p->Show();
    EXPECT_FALSE(p->hideStart);
    EXPECT_EQ(p->gameObject().localScale(), (Vec3{2, 2, 2}));
    Step(8, 0.125f);
    EXPECT_TRUE(p->gameObject().activeSelf());
}

// The alpha is the absolute sine of the elapsed time. Forty frames reach 4 s, past pi, where the
// plain sine turns negative: at 3.2 s it is -0.058 and the alpha 0.058.
TEST_F(HudPanelTest, BlinkChangesOnlyTheAlpha) {
    engine::Object* o = engine().CreateObject("Blink");
    auto* img = o->AddComponent<engine::Image>();
    img->color = Color{0.2f, 0.4f, 0.6f, 1};
    o->AddComponent<BlinkImage>();
    for (int i = 1; i <= 40; ++i) {
        Step(1, 0.1f);
        EXPECT_NEAR(img->color.a, std::fabs(std::sin(0.1f * i)), 1e-4);
        EXPECT_EQ(img->color.r, 0.2f);
        EXPECT_EQ(img->color.g, 0.4f);
        EXPECT_EQ(img->color.b, 0.6f);
    }
}

}  // namespace

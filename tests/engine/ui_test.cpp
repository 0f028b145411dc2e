// The UI's keyboard routing: a modal layer that takes the keys (and, when it
// says so, the game's time) from everything under it, and a scroll view that
// brings a rectangle into sight.
#include <gtest/gtest.h>

#include "support/harness.h"

using namespace engine;

namespace {

// What the game under a layer hears of the keyboard and of the time.
class KeyListener : public Behaviour<KeyListener> {
  public:
    int backs = 0, enters = 0, spaces = 0, tabs = 0;
    std::string typed;
    float scaledTime = 0, unscaledTime = 0;
    void Update() override {
        const InputState& in = engine().inputState();
        backs += in.backDown;
        enters += in.enterDown;
        spaces += in.spaceDown;
        tabs += in.focusStep;
        typed += in.textTyped;
        scaledTime += deltaTime();
        unscaledTime += unscaledDeltaTime();
    }
};

class ModalLayerTest : public testing_support::EngineTest {
  protected:
    ModalLayerTest() { listener = engine().CreateObject("Game")->AddComponent<KeyListener>(); }
    // A layer on a canvas of its own, counting the keys it is given.
    ModalLayer* Layer(const std::string& name, int order, bool holdsTime) {
        Object* canvas = engine().CreateObject(name + " Canvas");
        canvas->AddComponent<RectTransform>();
        canvas->AddComponent<Canvas>()->sortingOrder = order;
        Object* o = engine().CreateObject(name, canvas);
        o->AddComponent<RectTransform>();
        auto* m = o->AddComponent<ModalLayer>();
        m->holdsTime = holdsTime;
        m->onBack = [this, name] { heard.push_back(name + ":back"); };
        m->onEnter = [this, name] { heard.push_back(name + ":enter"); };
        return m;
    }
    void PressEverything() {
        h.input->Back();
        h.input->Enter();
        h.input->Space();
        h.input->Tab();
        h.input->Type("x");
    }
    KeyListener* listener = nullptr;
    std::vector<std::string> heard;
};

TEST_F(ModalLayerTest, TakesEveryKeyFromTheGameAndHearsEscapeOrEnter) {
    ModalLayer* ad = Layer("Ad", 100, false);
    Step();  // up from the frame after it was made
    PressEverything();
    Step();
    EXPECT_EQ(engine().modalLayer(), ad);
    EXPECT_EQ(heard, (std::vector<std::string>{"Ad:back"})) << "Escape first, one action a frame";
    EXPECT_EQ(listener->backs + listener->enters + listener->spaces + listener->tabs, 0);
    EXPECT_EQ(listener->typed, "");
    h.input->Enter();
    Step();
    EXPECT_EQ(heard.back(), "Ad:enter");

    ad->setEnabled(false);  // the ad went away
    PressEverything();
    Step();
    EXPECT_EQ(engine().modalLayer(), nullptr);
    EXPECT_EQ(heard.size(), 2u);
    EXPECT_EQ(listener->backs, 1);
    EXPECT_EQ(listener->enters, 1);
    EXPECT_EQ(listener->typed, "x");
}

TEST_F(ModalLayerTest, TheHighestCanvasHasTheKeysAndAnyHolderStopsTheGamesTime) {
    Layer("Panel", 500, false);
    ModalLayer* video = Layer("Video", 2000, true);
    Step();
    const float before = listener->scaledTime;
    h.input->Back();
    Step(60);
    EXPECT_EQ(heard, (std::vector<std::string>{"Video:back"}));
    EXPECT_FLOAT_EQ(listener->scaledTime, before) << "the game under the video stands still";
    EXPECT_NEAR(listener->unscaledTime, 61.f / 60.f, 1e-4f);

    engine().Destroy(&video->gameObject());
    Step(2);
    h.input->Back();
    Step();
    EXPECT_EQ(heard.back(), "Panel:back");
    const float panelTime = listener->scaledTime;
    Step(30);
    EXPECT_NEAR(listener->scaledTime - panelTime, 0.5f, 1e-4f) << "a panel that does not hold it";
}

TEST_F(ModalLayerTest, AHandlerMayDestroyItsOwnLayer) {
    ModalLayer* ad = Layer("Ad", 100, true);
    ad->onEnter = [this, ad] { engine().Destroy(&ad->gameObject()); };
    Step();
    h.input->Enter();
    Step();
    Step();
    EXPECT_EQ(engine().modalLayer(), nullptr);
    const float before = listener->scaledTime;
    Step();
    EXPECT_GT(listener->scaledTime, before);
}

// ---- scroll into view ----

struct IntoViewCase {
    const char* name;
    float childX;    // the child's left edge in the content, layout units
    float startX;    // normalised start position
    float expectLo;  // where the content ends up (normalised), within
    float expectHi;
};

class ScrollIntoViewTest : public testing_support::EngineTest,
                           public ::testing::WithParamInterface<IntoViewCase> {};

TEST_P(ScrollIntoViewTest, MovesTheLeastThatShowsTheChild) {
    const IntoViewCase& c = GetParam();
    // A 400-wide view over 2000 units of content: range 1600.
    Object* canvas = engine().CreateObject("Canvas");
    canvas->AddComponent<RectTransform>();
    canvas->AddComponent<Canvas>()->match = 1;
    Object* view = engine().CreateObject("View", canvas);
    auto* vrt = view->AddComponent<RectTransform>();
    vrt->sizeDelta = {400, 100};
    auto* scroll = view->AddComponent<ScrollRect>();
    scroll->horizontal = true;
    scroll->vertical = false;
    Object* content = engine().CreateObject("Content", view);
    auto* crt = content->AddComponent<RectTransform>();
    crt->anchorMin = crt->anchorMax = {0, 0.5f};
    crt->pivot = {0, 0.5f};
    crt->sizeDelta = {2000, 100};
    scroll->content = crt;
    Object* child = engine().CreateObject("Child", content);
    auto* rt = child->AddComponent<RectTransform>();
    rt->anchorMin = rt->anchorMax = {0, 0.5f};
    rt->pivot = {0, 0.5f};
    rt->anchoredPosition = {c.childX, 0};
    rt->sizeDelta = {80, 80};
    scroll->setHorizontalNormalizedPosition(c.startX);
    Step();

    scroll->ScrollIntoView(*rt);
    Step();
    EXPECT_GE(scroll->horizontalNormalizedPosition(), c.expectLo);
    EXPECT_LE(scroll->horizontalNormalizedPosition(), c.expectHi);
    Rect v = ScreenRectOf(*vrt), r = ScreenRectOf(*rt);
    EXPECT_GE(r.x, v.x - 0.5f);
    EXPECT_LE(r.x + r.w, v.x + v.w + 0.5f);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScrollIntoViewTest,
    ::testing::Values(
        // In sight already: nothing moves.
        IntoViewCase{"AlreadyInSight", 100, 0, 0, 0},
        // Right of the view: its right edge comes to the view's right edge (1080 - 400).
        IntoViewCase{"RightOfTheView", 1000, 0, 680.f / 1600 - 1e-3f, 680.f / 1600 + 1e-3f},
        // Left of the view: its left edge comes to the view's left edge.
        IntoViewCase{"LeftOfTheView", 200, 1, 200.f / 1600 - 1e-3f, 200.f / 1600 + 1e-3f},
        // At the far end the content stops at its end.
        IntoViewCase{"AtTheFarEnd", 1920, 0, 1 - 1e-3f, 1}),
    [](const ::testing::TestParamInfo<IntoViewCase>& i) { return std::string(i.param.name); });

}  // namespace

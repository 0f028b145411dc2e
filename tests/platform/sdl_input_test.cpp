// SDL events pushed through the queue and read back as the engine's input.
#include "platform/sdl/sdl_input.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>

namespace {

// Builds SDL events by hand, puts them on SDL's own queue and checks the input state the engine
// reads from them. The push helpers fill in an event and hand it to Push; Frame() then has the
// input poll the queue before it begins the frame, and returns its state. Event types that Poll
// passes to its callback collect in others. Frame() returns a reference to live state, so tests
// that look at several fields copy it with auto before running another frame.
class SdlInputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
        // Events left in the queue by an earlier test would otherwise turn up in the first
        // Frame().
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        // A HiDPI window: 640x360 points over 1280x720 pixels.
        input.SetScreen(640, 360, 1280, 720);
    }
    void TearDown() override {
        input.StopTextInput();
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
    }

    const engine::InputState& Frame() {
        input.Poll([this](const SDL_Event& e) { others.push_back(e.type); });
        input.BeginFrame();
        return input.state();
    }
    // SDL_PushEvent gives 1 for an event queued, 0 for one a filter dropped and a negative value
    // on error. ASSERT leaves just this helper, so after a failure the calling test runs on.
    void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    // x and y are fractions of the window, from its top-left corner, as SDL reports touches.
    void Finger(Uint32 type, float x, float y, SDL_FingerID id = 1) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.fingerId = id;
        e.tfinger.x = x;
        e.tfinger.y = y;
        Push(e);
    }
    // Fits button events alone, as it fills in e.button; x and y are window points, not pixels.
    void Mouse(Uint32 type, int x, int y, Uint32 which = 0, Uint8 button = SDL_BUTTON_LEFT) {
        SDL_Event e{};
        e.type = type;
        e.button.which = which;
        e.button.button = button;
        e.button.x = x;
        e.button.y = y;
        Push(e);
    }
    void Key(SDL_Keycode k, Uint16 mod = 0, Uint8 repeat = 0) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = k;
        e.key.keysym.mod = mod;
        e.key.repeat = repeat;
        Push(e);
    }
    void Text(Uint32 type, const char* s) {
        SDL_Event e{};
        e.type = type;
        // The two kinds keep their text in different members of the event union. The event is
        // zeroed and one byte is held back, so a long string is cut but stays terminated.
        if (type == SDL_TEXTINPUT)
            std::strncpy(e.text.text, s, sizeof e.text.text - 1);
        else
            std::strncpy(e.edit.text, s, sizeof e.edit.text - 1);
        Push(e);
    }

    sdl::Input input;
    std::vector<Uint32> others;
};

TEST_F(SdlInputTest, ATouchAndTheMouseEventsMadeFromItCountOnce) {
    Finger(SDL_FINGERDOWN, 0.25f, 0.25f);
    Mouse(SDL_MOUSEBUTTONDOWN, 160, 90, SDL_TOUCH_MOUSEID);
    auto s = Frame();
    EXPECT_TRUE(s.pointerDown);
    EXPECT_TRUE(s.pointerHeld);
    // 0.25 of 1280 is 320, and 720 - 0.25 * 720 is 540. The mouse event's point (160, 90), doubled
    // to pixels, is the same spot.
    EXPECT_FLOAT_EQ(s.pointerPosition.x, 320);
    EXPECT_FLOAT_EQ(s.pointerPosition.y, 540);  // origin at the bottom

    Finger(SDL_FINGERUP, 0.5f, 0.5f);
    s = Frame();
    EXPECT_TRUE(s.pointerUp);
    EXPECT_FALSE(s.pointerHeld);
    // The synthetic clicks that trail the touch start nothing.
    Mouse(SDL_MOUSEBUTTONDOWN, 320, 180, SDL_TOUCH_MOUSEID);
    Mouse(SDL_MOUSEBUTTONUP, 320, 180, SDL_TOUCH_MOUSEID);
    s = Frame();
    EXPECT_FALSE(s.pointerDown);
    EXPECT_FALSE(s.pointerUp);
}

TEST_F(SdlInputTest, LeftMouseIsThePointerInPixelsFromTheLowerLeft) {
    Mouse(SDL_MOUSEBUTTONDOWN, 100, 50, 0, SDL_BUTTON_RIGHT);
    EXPECT_FALSE(Frame().pointerDown);
    Mouse(SDL_MOUSEBUTTONDOWN, 100, 50);
    Mouse(SDL_MOUSEBUTTONUP, 110, 60);
    auto s = Frame();
    EXPECT_TRUE(s.pointerDown);
    EXPECT_TRUE(s.pointerUp);
    // The release places the pointer: 110 * 2 = 220 across and 720 - 60 * 2 = 600 up.
    EXPECT_FLOAT_EQ(s.pointerPosition.x, 220);
    EXPECT_FLOAT_EQ(s.pointerPosition.y, 600);
    s = Frame();
    EXPECT_FALSE(s.pointerDown || s.pointerUp || s.pointerHeld);
    EXPECT_FLOAT_EQ(s.pointerPosition.x, 220);  // the pointer stays where it was
}

TEST_F(SdlInputTest, SecondFingerDoesNotTakeOverThePointer) {
    Finger(SDL_FINGERDOWN, 0.1f, 0.1f, 1);
    Frame();
    Finger(SDL_FINGERDOWN, 0.9f, 0.9f, 2);
    Finger(SDL_FINGERUP, 0.9f, 0.9f, 2);
    auto s = Frame();
    EXPECT_FALSE(s.pointerDown || s.pointerUp);
    EXPECT_TRUE(s.pointerHeld);
    // Still the first finger's 0.1 * 1280; the second would give 1152.
    EXPECT_FLOAT_EQ(s.pointerPosition.x, 128);
}

TEST_F(SdlInputTest, ACancelledPressEndsWhereThePointerWas) {
    Mouse(SDL_MOUSEBUTTONDOWN, 100, 50);
    Frame();
    input.CancelPress();
    auto s = Frame();
    EXPECT_TRUE(s.pointerUp);
    EXPECT_FALSE(s.pointerHeld);
    EXPECT_FLOAT_EQ(s.pointerPosition.x, 200);
    input.CancelPress();  // nothing held: nothing to end
    EXPECT_FALSE(Frame().pointerUp);
}

TEST_F(SdlInputTest, BackKeysWheelAndOtherEvents) {
    Key(SDLK_ESCAPE);
    EXPECT_TRUE(Frame().backDown);
    Key(SDLK_ESCAPE, 0, 1);  // held down: not a new press
    EXPECT_FALSE(Frame().backDown);
    Key(SDLK_AC_BACK);
    EXPECT_TRUE(Frame().backDown);

    SDL_Event w{};
    w.type = SDL_MOUSEWHEEL;
    w.wheel.y = 2;
    w.wheel.preciseY = 2;
    Push(w);
    w.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    w.wheel.preciseY = 0.5f;
    Push(w);
    // The precise amounts add up, the flipped one negated: 2 - 0.5. The second event still carries
    // y = 2, so whole steps would have given 0.
    EXPECT_FLOAT_EQ(Frame().wheel, 1.5f);

    SDL_Event q{};
    q.type = SDL_QUIT;
    Push(q);
    Frame();
    ASSERT_FALSE(others.empty());
    EXPECT_EQ(others.back(), Uint32(SDL_QUIT));
}

TEST_F(SdlInputTest, TypedTextOnlyWhileAFieldListens) {
    Key(SDLK_BACKSPACE);
    EXPECT_EQ(Frame().backspaces, 0);

    input.StartTextInput();
    Text(SDL_TEXTEDITING, "かな");
    auto s = Frame();
    EXPECT_EQ(s.composition, "かな");
    EXPECT_EQ(Frame().composition, "かな");  // lasts until the IME changes it
    Text(SDL_TEXTINPUT, "仮名");
    Text(SDL_TEXTINPUT, "ż");
    Key(SDLK_BACKSPACE);
    Key(SDLK_BACKSPACE, 0, 1);
    s = Frame();
    EXPECT_EQ(s.textTyped, "仮名ż");
    // Committed text ends the composition.
    EXPECT_EQ(s.composition, "");
    // A repeated Backspace counts, unlike a repeated Escape.
    EXPECT_EQ(s.backspaces, 2);

    Key(SDLK_RETURN, KMOD_LALT);  // the window's fullscreen key
    EXPECT_FALSE(Frame().enterDown);
    Key(SDLK_RETURN);
    EXPECT_TRUE(Frame().enterDown);

    input.StopTextInput();
    EXPECT_FALSE(input.textInputActive());
    EXPECT_EQ(Frame().textTyped, "");
}

}  // namespace

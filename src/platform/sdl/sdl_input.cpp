/*
 * Turns SDL events into one input state per frame. Handle folds events into next_, and BeginFrame
 * publishes that as state_ and starts a new gathering, so whatever arrives after BeginFrame shows
 * up one frame later. Mouse and touch share a single press: held_ says one is running, byTouch_
 * and finger_ say who owns it, and the other device cannot move or end it meanwhile. Positions are
 * in output pixels with y growing upwards, so SetScreen must follow size changes before further
 * events are converted.
 */
#include "platform/sdl/sdl_input.h"

#include <algorithm>

namespace sdl {

Input::Input() {
    // Mouse clicks must not come back as touches as well; touches still make
    // mouse events, which Handle drops by their touch id.
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
}

void Input::StartTextInput() {
    textInput_ = true;
    SDL_StartTextInput();
}

void Input::StopTextInput() {
    textInput_ = false;
    // An engaged but empty string tells BeginFrame to clear the composition; a disengaged optional
    // would keep the old one showing.
    composition_ = std::string();
    SDL_StopTextInput();
}

void Input::SetScreen(int windowW, int windowH, int pixelW, int pixelH) {
    // At least 1, since FromWindow divides by the window size.
    windowW_ = std::max(1, windowW);
    windowH_ = std::max(1, windowH);
    pixelW_ = std::max(1, pixelW);
    pixelH_ = std::max(1, pixelH);
}

// With a 1280x720 window and 2560x1440 pixels, a click at (100, 20) becomes (200, 1400).
engine::Vec2 Input::FromWindow(float x, float y) const {
    float sx = float(pixelW_) / float(windowW_), sy = float(pixelH_) / float(windowH_);
    return {x * sx, float(pixelH_) - y * sy};
}

// SDL gives finger positions as fractions of the window from its top left, so only the pixel size
// matters: ny 0.25 of 720 pixels gives y 540.
engine::Vec2 Input::FromTouch(float nx, float ny) const {
    return {nx * float(pixelW_), (1.f - ny) * float(pixelH_)};
}

void Input::Press(engine::Vec2 p) {
    held_ = true;
    next_.pointerDown = true;
    next_.pointerPosition = p;
}

void Input::Release(engine::Vec2 p) {
    held_ = false;
    next_.pointerUp = true;
    next_.pointerPosition = p;
}

bool Input::Handle(const SDL_Event& e) {
    switch (e.type) {
        case SDL_WINDOWEVENT:
            // A press the window never sees released must not stay held; the
            // window still handles the event itself.
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) CancelPress();
            return false;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (e.button.which == SDL_TOUCH_MOUSEID) return true;
            // Other buttons are swallowed too: true keeps them from Poll's `other`.
            if (e.button.button != SDL_BUTTON_LEFT || (held_ && byTouch_)) return true;
            if (e.type == SDL_MOUSEBUTTONDOWN) {
                if (!held_) {
                    byTouch_ = false;
                    Press(FromWindow(float(e.button.x), float(e.button.y)));
                }
            } else if (held_) {
                Release(FromWindow(float(e.button.x), float(e.button.y)));
            }
            return true;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID || (held_ && byTouch_)) return true;
            next_.pointerPosition = FromWindow(float(e.motion.x), float(e.motion.y));
            return true;
        case SDL_FINGERDOWN:
            // A further finger, or one landing during a mouse press, is ignored until the running
            // press ends.
            if (!held_) {
                byTouch_ = true;
                finger_ = e.tfinger.fingerId;
                Press(FromTouch(e.tfinger.x, e.tfinger.y));
            }
            return true;
        case SDL_FINGERMOTION:
            if (held_ && byTouch_ && e.tfinger.fingerId == finger_)
                next_.pointerPosition = FromTouch(e.tfinger.x, e.tfinger.y);
            return true;
        case SDL_FINGERUP:
            if (held_ && byTouch_ && e.tfinger.fingerId == finger_)
                Release(FromTouch(e.tfinger.x, e.tfinger.y));
            return true;
        case SDL_MOUSEWHEEL: {
            if (e.wheel.which == SDL_TOUCH_MOUSEID) return true;
            // Smooth wheels report fractions in preciseY; when it is zero the whole steps count
            // instead.
            float y = e.wheel.preciseY != 0 ? e.wheel.preciseY : float(e.wheel.y);
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
            next_.wheel += y;
            return true;
        }
        case SDL_KEYDOWN: {
            SDL_Keycode k = e.key.keysym.sym;
            if ((k == SDLK_ESCAPE || k == SDLK_AC_BACK) && !e.key.repeat) next_.backDown = true;
            // Repeats count here, so holding the key keeps deleting.
            if (k == SDLK_BACKSPACE && textInput_) ++next_.backspaces;
            // Alt+Enter belongs to the window (fullscreen), not to a text field.
            if ((k == SDLK_RETURN || k == SDLK_KP_ENTER) && !(e.key.keysym.mod & KMOD_ALT) &&
                !e.key.repeat)
                next_.enterDown = true;
            if (k == SDLK_TAB) next_.focusStep += (e.key.keysym.mod & KMOD_SHIFT) ? -1 : 1;
            if (k == SDLK_LEFT) --next_.arrowX;
            if (k == SDLK_RIGHT) ++next_.arrowX;
            if (k == SDLK_UP) ++next_.arrowY;
            if (k == SDLK_DOWN) --next_.arrowY;
            if (k == SDLK_SPACE && !e.key.repeat) next_.spaceDown = true;
            if (k == SDLK_PAGEDOWN) ++next_.pageStep;
            if (k == SDLK_PAGEUP) --next_.pageStep;
            return false;  // the window looks at keys too
        }
        case SDL_TEXTINPUT:
            if (textInput_) {
                next_.textTyped += e.text.text;
                // Committed text replaces the composition it came from.
                composition_ = std::string();
            }
            return true;
        case SDL_TEXTEDITING:
            if (textInput_) composition_ = std::string(e.edit.text);
            return true;
        default:
            return false;
    }
}

void Input::CancelPress() {
    // Ends at the last known position; with held_ cleared, a late button or finger up is then
    // ignored.
    if (held_) Release(next_.pointerPosition);
}

void Input::Poll(const std::function<void(const SDL_Event&)>& other) {
    SDL_Event e;
    while (SDL_PollEvent(&e))
        if (!Handle(e) && other) other(e);
}

void Input::BeginFrame() {
    engine::InputState s = next_;
    // A tap pressed and released between two frames has held_ false already, yet still reads as
    // held for one frame.
    s.pointerHeld = held_ || s.pointerDown;
    // The composition lasts until the IME changes it, not just for one frame.
    s.composition = composition_ ? *composition_ : state_.composition;
    state_ = s;
    // The pointer stays where it was in frames without motion, while presses, typed text and
    // counters start afresh.
    engine::Vec2 keep = next_.pointerPosition;
    next_ = {};
    next_.pointerPosition = keep;
    composition_.reset();
}

}  // namespace sdl

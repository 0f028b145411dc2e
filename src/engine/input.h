#pragma once
// Input: the primary pointer (left mouse button or a touch), the back key, the
// wheel and typed text. Screen positions are pixels with the origin at the
// lower-left corner, y up.
#include <string>

#include "engine/math.h"

namespace engine {

struct InputState {
    bool pointerDown = false;  // went down in this frame
    bool pointerUp = false;    // was released in this frame
    bool pointerHeld = false;
    Vec2 pointerPosition;
    bool backDown = false;    // Escape, or the phone's back key
    float wheel = 0;          // wheel steps this frame, positive away from the player
    std::string textTyped;    // UTF-8 committed in this frame
    std::string composition;  // IME text being composed, shown apart
    int backspaces = 0;
    bool enterDown = false;
    // Keyboard moves between buttons: Tab +1, Shift+Tab -1; the arrows as
    // steps on the screen's axes (x right, y up); Space presses.
    int focusStep = 0;
    int arrowX = 0;
    int arrowY = 0;
    bool spaceDown = false;
    int pageStep = 0;  // Page Down +1, Page Up -1
};

class IInput {
  public:
    virtual ~IInput() = default;
    // Gathers the platform's events into the state of a new frame.
    virtual void BeginFrame() = 0;
    virtual const InputState& state() const = 0;
    // Typed text is delivered only while a text field has focus.
    virtual void StartTextInput() = 0;
    virtual void StopTextInput() = 0;
};

}  // namespace engine

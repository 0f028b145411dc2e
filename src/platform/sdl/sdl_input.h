#pragma once
// SDL events to the engine's input state. The left mouse button and the first
// finger on a touch screen are the same primary pointer; the mouse events SDL
// makes up from touches are ignored so that one tap never counts twice.
#include <SDL.h>

#include <functional>
#include <optional>
#include <string>

#include "engine/input.h"

namespace sdl {

class Input : public engine::IInput {
  public:
    Input();

    void BeginFrame() override;
    const engine::InputState& state() const override { return state_; }
    void StartTextInput() override;
    void StopTextInput() override;
    bool textInputActive() const { return textInput_; }

    // Window size in SDL's window coordinates and the renderer's output size in
    // pixels; they differ on HiDPI screens.
    void SetScreen(int windowW, int windowH, int pixelW, int pixelH);

    // Folds one event into the frame being gathered; false when it is not an
    // input event.
    bool Handle(const SDL_Event& e);
    // A press that the window will never hear the end of (focus went elsewhere)
    // ends here, so no button stays pressed.
    void CancelPress();
    // Takes every waiting event; those that are not input go to `other`.
    void Poll(const std::function<void(const SDL_Event&)>& other);

  private:
    engine::Vec2 FromWindow(float x, float y) const;
    engine::Vec2 FromTouch(float nx, float ny) const;
    void Press(engine::Vec2 p);
    void Release(engine::Vec2 p);

    engine::InputState state_;
    engine::InputState next_;
    std::optional<std::string> composition_;
    bool held_ = false;
    bool byTouch_ = false;
    SDL_FingerID finger_ = 0;
    bool textInput_ = false;
    int windowW_ = 1280, windowH_ = 720, pixelW_ = 1280, pixelH_ = 720;
};

}  // namespace sdl

#pragma once
// The game's window: SDL video, a resizable window with a vsynced renderer,
// fullscreen on F11 or Alt+Enter, and the pump that turns window events into
// the engine's pause and the loop's end.
#include <SDL.h>

#include <memory>
#include <string>

namespace engine {
class Engine;
}

namespace sdl {

class Input;
class Renderer;

struct WindowOptions {
    std::string title = "Skarnel";
    int width = 1280;
    int height = 720;
    bool fullscreen = false;
};

class Window {
  public:
    // Null, with a log line, when there is no display to open a window on.
    static std::unique_ptr<Window> Open(const WindowOptions& options);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    SDL_Window* sdl() const { return window_; }
    // A vsynced renderer for the window (software when no GPU renderer opens);
    // null when none does. The Renderer owns it.
    std::unique_ptr<Renderer> CreateRenderer();
    void ToggleFullscreen();
    // Full screen fills the display at any shape; leaving it brings back the
    // window's size and place from before.
    void SetFullscreen(bool on);
    bool fullscreen() const;

    // Handles the waiting events: input goes to `input`, focus changes become
    // the engine's pause. Returns false once the window is closed.
    bool Pump(engine::Engine& engine, Input& input, const Renderer& renderer);

  private:
    explicit Window(SDL_Window* w) : window_(w) {}
    void HandleWindowEvent(const SDL_Event& e, engine::Engine& engine);

    SDL_Window* window_;
    SDL_Rect windowed_{0, 0, 0, 0};  // the window's place before full screen
    SDL_Point frame_{0, 0};          // its frame's left and top then
    int replaceFrames_ = 0;
    bool open_ = true;
    bool paused_ = false;
};

}  // namespace sdl

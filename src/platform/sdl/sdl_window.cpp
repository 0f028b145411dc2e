#include "platform/sdl/sdl_window.h"

#include <SDL_image.h>

#include <algorithm>

#include "engine/engine.h"
#include "engine/log.h"
#include "platform/sdl/sdl_input.h"
#include "platform/sdl/sdl_renderer.h"

namespace sdl {

std::unique_ptr<Window> Window::Open(const WindowOptions& o) {
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        engine::Log::Error(std::string("SDL_Init failed: ") + SDL_GetError());
        return nullptr;
    }
    if ((IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG) == 0)
        engine::Log::Error(std::string("PNG support is missing: ") + IMG_GetError());
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (o.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    int width = std::max(160, o.width), height = std::max(120, o.height);
    SDL_Rect usable;
    if (!o.fullscreen && SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0 &&
        (width > usable.w || height > usable.h)) {
        // A window larger than a small screen would hang off its edges.
        float k = std::min(float(usable.w) / float(width), float(usable.h) / float(height));
        width = std::max(160, int(float(width) * k));
        height = std::max(120, int(float(height) * k));
    }
    SDL_Window* w =
        SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (!w) {
        engine::Log::Error(std::string("SDL_CreateWindow failed: ") + SDL_GetError());
        IMG_Quit();
        SDL_Quit();
        return nullptr;
    }
    SDL_SetWindowMinimumSize(w, 320, 180);
    // SDL turns text input on by itself on the desktop; typed text is only
    // wanted while a field has focus.
    SDL_StopTextInput();
    return std::unique_ptr<Window>(new Window(w));
}

Window::~Window() {
    if (window_) SDL_DestroyWindow(window_);
    IMG_Quit();
    SDL_Quit();
}

std::unique_ptr<Renderer> Window::CreateRenderer() {
    SDL_Renderer* r = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!r) {
        engine::Log::Debug(std::string("no accelerated renderer (") + SDL_GetError() + "), drawing in software");
        r = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!r) {
        engine::Log::Error(std::string("SDL_CreateRenderer failed: ") + SDL_GetError());
        return nullptr;
    }
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(r, &info) == 0) engine::Log::Debug(std::string("renderer: ") + info.name);
    return std::make_unique<Renderer>(r);
}

bool Window::fullscreen() const { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0; }

void Window::ToggleFullscreen() {
    SDL_SetWindowFullscreen(window_, fullscreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void Window::HandleWindowEvent(const SDL_Event& e, engine::Engine& engine) {
    switch (e.type) {
    case SDL_QUIT:
        open_ = false;
        break;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
            open_ = false;
        } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST || e.window.event == SDL_WINDOWEVENT_MINIMIZED) {
            if (!paused_) {
                paused_ = true;
                engine.SendApplicationPause(true);
            }
        } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || e.window.event == SDL_WINDOWEVENT_RESTORED) {
            if (paused_) {
                paused_ = false;
                engine.SendApplicationPause(false);
            }
        }
        break;
    case SDL_KEYDOWN:
        if (!e.key.repeat && (e.key.keysym.sym == SDLK_F11 ||
                              ((e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER) &&
                               (e.key.keysym.mod & KMOD_ALT))))
            ToggleFullscreen();
        break;
    default:
        break;
    }
}

bool Window::Pump(engine::Engine& engine, Input& input, const Renderer& renderer) {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    const SDL_Point out = renderer.OutputSize();
    input.SetScreen(ww, wh, out.x, out.y);
    input.Poll([&](const SDL_Event& e) { HandleWindowEvent(e, engine); });
    return open_;
}

}  // namespace sdl

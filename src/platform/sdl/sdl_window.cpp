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
    int width = std::max(160, o.width), height = std::max(120, o.height);
    SDL_Rect usable;
    if (!o.fullscreen && SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 &&
        usable.h > 0 && (width > usable.w || height > usable.h)) {
        // A window larger than a small screen would hang off its edges.
        float k = std::min(float(usable.w) / float(width), float(usable.h) / float(height));
        width = std::max(160, int(float(width) * k));
        height = std::max(120, int(float(height) * k));
    }
    // Full screen from the start: the window opens covering the display (a
    // window not yet shown cannot be moved), and remembers the size asked for,
    // centred, for when the player leaves full screen.
    SDL_Rect at{int(SDL_WINDOWPOS_CENTERED), int(SDL_WINDOWPOS_CENTERED), width, height};
    SDL_Rect windowed{0, 0, 0, 0};
    SDL_Rect display;
    if (o.fullscreen && SDL_GetDisplayBounds(0, &display) == 0) {
        windowed = {display.x + (display.w - width) / 2, display.y + (display.h - height) / 2,
                    width, height};
        at = display;
        flags |= SDL_WINDOW_BORDERLESS;
    }
    SDL_Window* w = SDL_CreateWindow(o.title.c_str(), at.x, at.y, at.w, at.h, flags);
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
    std::unique_ptr<Window> window(new Window(w));
    if (o.fullscreen) {
        window->windowed_ = windowed;
        if (SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
            engine::Log::Error(std::string("full screen failed: ") + SDL_GetError());
    }
    return window;
}

Window::~Window() {
    if (window_) SDL_DestroyWindow(window_);
    IMG_Quit();
    SDL_Quit();
}

std::unique_ptr<Renderer> Window::CreateRenderer() {
    SDL_Renderer* r =
        SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!r) {
        engine::Log::Debug(std::string("no accelerated renderer (") + SDL_GetError() +
                           "), drawing in software");
        r = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!r) {
        engine::Log::Error(std::string("SDL_CreateRenderer failed: ") + SDL_GetError());
        return nullptr;
    }
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(r, &info) == 0)
        engine::Log::Debug(std::string("renderer: ") + info.name);
    return std::make_unique<Renderer>(r);
}

bool Window::fullscreen() const {
    return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
}

void Window::ToggleFullscreen() {
    SetFullscreen(!fullscreen());
}

void Window::SetFullscreen(bool on) {
    if (on == fullscreen()) return;
    if (on) {
        SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
        SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
        if (SDL_GetWindowBordersSize(window_, &frame_.y, &frame_.x, nullptr, nullptr) != 0)
            frame_ = {0, 0};
        // SDL takes the display's size for granted once full screen is asked
        // for; where no window manager carries the request out, the window
        // would stay small, drawn off-centre between black bands. Covering the
        // display first makes the two agree with or without one.
        SDL_Rect display;
        if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &display) == 0) {
            SDL_SetWindowBordered(window_, SDL_FALSE);
            SDL_SetWindowPosition(window_, display.x, display.y);
            SDL_SetWindowSize(window_, display.w, display.h);
        }
        if (SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
            engine::Log::Error(std::string("full screen failed: ") + SDL_GetError());
    } else {
        SDL_SetWindowFullscreen(window_, 0);
        SDL_SetWindowBordered(window_, SDL_TRUE);
        if (windowed_.w > 0 && windowed_.h > 0) {
            SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
            SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
            // A window manager gives the frame back a moment later; the place
            // is set once more when it has, or the title bar would shift it.
            if (frame_.x > 0 || frame_.y > 0) replaceFrames_ = 60;
        }
    }
}

void Window::HandleWindowEvent(const SDL_Event& e, engine::Engine& engine) {
    switch (e.type) {
        case SDL_QUIT:
            open_ = false;
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                open_ = false;
            } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST ||
                       e.window.event == SDL_WINDOWEVENT_MINIMIZED) {
                if (!paused_) {
                    paused_ = true;
                    engine.SendApplicationPause(true);
                }
            } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ||
                       e.window.event == SDL_WINDOWEVENT_RESTORED) {
                if (paused_) {
                    paused_ = false;
                    engine.SendApplicationPause(false);
                }
            }
            break;
        case SDL_KEYDOWN:
            if (!e.key.repeat &&
                (e.key.keysym.sym == SDLK_F11 ||
                 ((e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER) &&
                  (e.key.keysym.mod & KMOD_ALT))))
                ToggleFullscreen();
            break;
        default:
            break;
    }
}

bool Window::Pump(engine::Engine& engine, Input& input, const Renderer& renderer) {
    if (replaceFrames_ > 0) {
        --replaceFrames_;
        int top = 0, left = 0;
        if (SDL_GetWindowBordersSize(window_, &top, &left, nullptr, nullptr) == 0 &&
            top == frame_.y && left == frame_.x) {
            SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
            replaceFrames_ = 0;
        }
    }
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    const SDL_Point out = renderer.OutputSize();
    input.SetScreen(ww, wh, out.x, out.y);
    input.Poll([&](const SDL_Event& e) { HandleWindowEvent(e, engine); });
    return open_;
}

}  // namespace sdl

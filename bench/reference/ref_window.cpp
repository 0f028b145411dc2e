// The yardstick for the game's start-up and frame cost: a bare SDL2 program
// that opens the game's window and renderer (same size, flags and vsync) and
// presents cleared frames. Built twice: alone, and linked with every library
// the game loads, so that the libraries' own start-up cost is measured apart.
//
//   ref_window [--frames N] [--size WxH]
//
// Prints "first-frame" on stdout once the first frame is presented, so a
// driver can time the start; with --frames 0 it runs until it is killed.
#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    long long frames = 1;
    int width = 1280, height = 720;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0)
            frames = std::atoll(argv[++i]);
        else if (std::strcmp(argv[i], "--size") == 0)
            std::sscanf(argv[++i], "%dx%d", &width, &height);
    }
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "SDL_Init failed: %s\n", SDL_GetError());
        return 1;
    }
    IMG_Init(IMG_INIT_PNG);
    SDL_Window* window =
        SDL_CreateWindow("Skarnel", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                         SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) {
        std::fprintf(stderr, "SDL_CreateWindow failed: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Renderer* renderer =
        SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) {
        std::fprintf(stderr, "SDL_CreateRenderer failed: %s\n", SDL_GetError());
        return 1;
    }
    bool open = true;
    for (long long f = 0; open && (frames <= 0 || f < frames); ++f) {
        SDL_Event e;
        while (SDL_PollEvent(&e))
            if (e.type == SDL_QUIT) open = false;
        SDL_SetRenderDrawColor(renderer, 0x9f, 0xd3, 0xf2, 255);
        SDL_RenderClear(renderer);
        SDL_RenderPresent(renderer);
        if (f == 0) {
            std::puts("first-frame");
            std::fflush(stdout);
        }
    }
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    IMG_Quit();
    SDL_Quit();
    return 0;
}

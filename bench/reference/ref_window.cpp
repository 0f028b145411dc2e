// The yardstick for the game's start-up and frame cost: a bare SDL2 program
// that opens the game's window and renderer (same size, flags and vsync) and
// presents frames. Built twice: alone, and linked with every library the
// game loads, so that the libraries' own start-up cost is measured apart.
//
//   ref_window [--frames N] [--size WxH] [--draw]
//
// Without --draw it only clears (the clearing reference: the least a first
// frame costs). With --draw it also moves one see-through picture of
// 1280x720 across the whole window each frame (the drawing reference: the
// least any program that pans a screen of art pays per frame).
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
    bool draw = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--draw") == 0)
            draw = true;
        else if (i + 1 >= argc)
            break;
        else if (std::strcmp(argv[i], "--frames") == 0)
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
    // Half see-through bands of colour, made once in memory.
    SDL_Texture* picture = nullptr;
    if (draw) {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 1280, 720, 32, SDL_PIXELFORMAT_RGBA32);
        if (!s) return 1;
        for (int y = 0; y < s->h; ++y) {
            Uint32* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
            for (int x = 0; x < s->w; ++x)
                row[x] = SDL_MapRGBA(s->format, Uint8(x * 255 / s->w), Uint8(y * 255 / s->h), 96,
                                     Uint8(64 + (x / 40 + y / 40) % 2 * 128));
        }
        picture = SDL_CreateTextureFromSurface(renderer, s);
        SDL_FreeSurface(s);
        if (!picture) return 1;
        SDL_SetTextureBlendMode(picture, SDL_BLENDMODE_BLEND);
    }
    bool open = true;
    for (long long f = 0; open && (frames <= 0 || f < frames); ++f) {
        SDL_Event e;
        while (SDL_PollEvent(&e))
            if (e.type == SDL_QUIT) open = false;
        SDL_SetRenderDrawColor(renderer, 0x9f, 0xd3, 0xf2, 255);
        SDL_RenderClear(renderer);
        if (picture) {
            int w = 0, h = 0;
            SDL_GetRendererOutputSize(renderer, &w, &h);
            // Across the window and back in four seconds at 60 frames a second.
            const int step = int(f % 240), x = step < 120 ? step : 240 - step;
            const SDL_Rect dst{(x - 60) * w / 120, 0, w, h};
            SDL_RenderCopy(renderer, picture, nullptr, &dst);
        }
        SDL_RenderPresent(renderer);
        if (f == 0) {
            std::puts("first-frame");
            std::fflush(stdout);
        }
    }
    if (picture) SDL_DestroyTexture(picture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    IMG_Quit();
    SDL_Quit();
    return 0;
}

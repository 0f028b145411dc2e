#pragma once
// Owners of SDL's surfaces, textures and renderers: each goes with its owner,
// so no path (an error, an early return, a swap for a new one) leaks one.
#include <SDL.h>

#include <memory>

namespace sdl {

struct SurfaceFree {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
struct TextureFree {
    void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
};
struct RendererFree {
    void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
};
struct RWClose {
    void operator()(SDL_RWops* rw) const { SDL_RWclose(rw); }
};

using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceFree>;
using TexturePtr = std::unique_ptr<SDL_Texture, TextureFree>;
using RendererPtr = std::unique_ptr<SDL_Renderer, RendererFree>;
using RWPtr = std::unique_ptr<SDL_RWops, RWClose>;

}  // namespace sdl

#pragma once
// The render core and the backends that draw with it.
//
// The core (render::Painter) turns the engine's draw list into drawing calls:
// which sprites are in view, what later opaque art hides, which parts of the
// screen changed since the last frame, the pixel size each picture is made at,
// the fitted size of each label and the cache of text textures. It knows no
// graphics library. A backend (SDL today, WebGL later) implements
// render::Backend below: it makes pictures and texts into textures of its own
// and carries out the drawing calls, in the order given.
//
// Each frame a backend:
//   1. points its drawing at the picture it keeps of the last frame (a
//      render-target texture the size of the output) when it has one, and
//      calls Painter::Draw(list, size, kept). `kept` says that picture still
//      holds exactly the last frame Draw drew at this size; the core then
//      draws only where something changed. With kept false every pixel is
//      drawn. A backend that keeps no picture passes false: whole frames.
//   2. copies that picture to the screen, presents, and calls
//      Painter::EndFrame().
// During Draw the core calls, on the calling thread:
//   - MakeArt with the pictures it wants: those marked `now` are uploaded
//     before it returns and reported in `made`; the others are made when the
//     backend finds time and reported by a later CollectArt. DropArt forgets
//     those not yet reported (the output changed size; they are of no use).
//   - MakeText for a label's text at a pixel size; FreeTexture for textures
//     the core lets go (texts idle too long, art made again at a new size).
//   - MakeTarget for an opaque picture the core draws into itself (the still
//     back of the world, kept while the camera moves over it); DrawInto
//     points the drawing calls at it, and DrawInto(0) back at the frame.
//   - the drawing calls. Clip rectangles are output pixels, origin top-left;
//     a null clip draws everywhere. Vertices are output pixels and texture
//     coordinates 0..1, origin top-left; colours multiply the texture's.
#include <cstdint>
#include <string>
#include <vector>

#include "render/alpha_scan.h"
#include "render/geometry.h"
#include "render/text_fit.h"

namespace render {

// A texture of the backend; 0 is none (an untextured, plain-coloured draw).
using TextureId = uint32_t;

enum class Blend {
    None,   // the source replaces the target
    Alpha,  // source over target by the source's alpha
};

struct Vertex {
    Point position;  // output pixels
    Rgba8 color;
    Point tex;  // texture coordinates, 0..1 from the top-left
};

struct ArtRequest {
    std::string id;
    const std::string_view* svg = nullptr;  // the art's text, alive as long as the core
    Size size;                              // pixels to make it at
    bool now = false;                       // seen this frame: made before MakeArt returns
};

struct MadeArt {
    std::string id;
    TextureId texture = 0;  // 0: it could not be made (the backend said why in the log)
    Size size;
    AlphaScan alpha;
};

struct TextTexture {
    TextureId texture = 0;  // 0: nothing to draw
    Size size;
};

class Backend {
  public:
    virtual ~Backend() = default;

    // Pictures and texts.
    virtual void MakeArt(const std::vector<ArtRequest>& requests, std::vector<MadeArt>& made) = 0;
    virtual void CollectArt(std::vector<MadeArt>& made) = 0;
    virtual void DropArt() = 0;
    // White text on transparent, tinted when drawn.
    virtual TextTexture MakeText(const std::string& text, int pixelSize, bool bold, int wrapWidth,
                                 TextAlign align) = 0;
    virtual void FreeTexture(TextureId texture) = 0;
    // A texture to draw into, undefined until drawn; 0 when none can be made.
    virtual TextureId MakeTarget(Size size) = 0;
    virtual void DrawInto(TextureId target) = 0;

    // Drawing.
    virtual void SetClip(const PixelRect* clip) = 0;
    virtual void Clear(Rgba8 color) = 0;
    virtual void FillRect(const FloatRect& rect, Rgba8 color, Blend blend) = 0;
    virtual void Geometry(TextureId texture, Blend blend, const Vertex* vertices, int count,
                          const int* indices, int indexCount) = 0;
    // The texture unscaled at `dst` (its own size), tinted by `tint`, blended.
    virtual void Copy(TextureId texture, const PixelRect& dst, Rgba8 tint) = 0;
};

}  // namespace render

/*
 * Carries out the painter's draw calls with WebGL 2. Geometry, and FillRect and Copy through it,
 * add triangles to one growing batch, which Flush sends to the GPU when the texture, blend, clip
 * or target changes or the frame ends. Render sets the program, buffer and blend state these
 * methods rely on, then hands over to painter_. Art takes a longer path: MakeArt asks the page to
 * rasterise, pending_ holds the request by handle, and CollectArt polls it until a texture or a
 * failure comes. Whatever changes state that queued triangles depend on has to flush them first.
 */
#include "platform/web/web_renderer.h"

#include <algorithm>
#include <cstdlib>

#include "engine/log.h"
#include "platform/web/web_js.h"
#include "render/alpha_scan.h"
#include "render/art_cache.h"

namespace web {
namespace {

// Positions are pixels from the top-left. With size 800 x 600 and flip 1, (0, 0) becomes (-1, 1),
// the top-left of clip space, and (800, 600) becomes (1, -1). A flip of -1 turns the rows over, so
// a target's top row lands in texture row 0, where v = 0 samples it.
const char* kVertexShader = R"(#version 300 es
uniform vec2 size;
uniform float flip;
in vec2 pos;
in vec2 uv;
in vec4 colour;
out vec2 vUv;
out vec4 vColour;
void main() {
    vUv = uv;
    vColour = colour;
    gl_Position = vec4(pos.x / size.x * 2.0 - 1.0, flip * (1.0 - pos.y / size.y * 2.0), 0.0, 1.0);
}
)";

// Textures hold premultiplied colour (the page uploads them so); the tint is
// premultiplied in the vertices.
const char* kFragmentShader = R"(#version 300 es
precision mediump float;
uniform sampler2D tex;
in vec2 vUv;
in vec4 vColour;
out vec4 outColour;
void main() { outColour = texture(tex, vUv) * vColour; }
)";

// Gives 0 after logging the reason when the source does not compile, which the constructor tests
// for.
GLuint Compile(GLenum kind, const char* source) {
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[512] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        engine::Log::Error(std::string("WebGL: a shader does not compile: ") + log);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

render::PainterOptions Options() {
    render::PainterOptions o;
    o.damage = false;  // the canvas is cleared between frames: whole frames only
    return o;
}

}  // namespace

// painter_ gets this object as both its backend and its text measurer; as the last member
// declared, it is built after the fields those calls use. On a shader or link failure program_
// stays 0, so ok() is false and Render does nothing.
Renderer::Renderer() : painter_(*this, *this, Options()) {
    GLuint vs = Compile(GL_VERTEX_SHADER, kVertexShader);
    GLuint fs = Compile(GL_FRAGMENT_SHADER, kFragmentShader);
    if (!vs || !fs) return;
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    // Locations take effect only at linking, so they are bound before it, and they must match the
    // attribute numbers set up below.
    glBindAttribLocation(p, 0, "pos");
    glBindAttribLocation(p, 1, "uv");
    glBindAttribLocation(p, 2, "colour");
    glLinkProgram(p);
    // A shader marked for deletion lives on while it is attached, and goes with the program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint linked = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &linked);
    if (!linked) {
        engine::Log::Error("WebGL: the sprite program does not link");
        glDeleteProgram(p);
        return;
    }
    program_ = p;
    sizeUniform_ = glGetUniformLocation(p, "size");
    flipUniform_ = glGetUniformLocation(p, "flip");
    glGenVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    glGenBuffers(1, &vbo_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    // A Vertex is eight floats: position at float 0, texture coordinates at float 2, colour at
    // float 4. A change to its layout has to be made here too.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), (void*)0);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), (void*)(2 * sizeof(float)));
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), (void*)(4 * sizeof(float)));
    // Untextured draws sample one white texel.
    glGenTextures(1, &white_);
    glBindTexture(GL_TEXTURE_2D, white_);
    const unsigned char px[4] = {255, 255, 255, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    Resize();
}

Renderer::~Renderer() {
    painter_.ReleaseTextures();
    for (auto& [handle, p] : pending_) skarnel_art_forget(handle);
    if (white_) glDeleteTextures(1, &white_);
    if (vbo_) glDeleteBuffers(1, &vbo_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
    if (program_) glDeleteProgram(program_);
}

void Renderer::Resize() {
    int size[2] = {1, 1};
    skarnel_canvas_size(size);
    width_ = size[0];
    height_ = size[1];
}

void Renderer::CaptureNext(std::string path, std::function<void(bool)> done) {
    // A request still waiting for its frame is replaced, and its listener hears false rather than
    // nothing.
    if (captureDone_) captureDone_(false);
    capturePath_ = std::move(path);
    captureDone_ = std::move(done);
}

// ---- pictures and texts ----------------------------------------------------------

void Renderer::MakeArt(const std::vector<render::ArtRequest>& requests,
                       std::vector<render::MadeArt>&) {
    // The browser decodes an SVG only asynchronously: even the pictures wanted
    // now come with a later CollectArt. One request per picture and size.
    for (const render::ArtRequest& r : requests) {
        // A dropped request does not count as asked, so the same picture at the same size can be
        // requested afresh after DropArt.
        bool asked = std::any_of(pending_.begin(), pending_.end(), [&](const auto& p) {
            return !p.second.dropped && p.second.id == r.id && p.second.size == r.size;
        });
        if (asked || !r.svg) continue;
        int handle =
            skarnel_art_request(render::FitSvg(*r.svg, r.size).c_str(), r.size.w, r.size.h);
        pending_[handle] = {r.id, r.size, false};
    }
}

void Renderer::CollectArt(std::vector<render::MadeArt>& made) {
    // The state is 0 while the page is still working, a texture name above 0 when the picture is
    // ready, and negative on failure. Finished entries leave the map as the loop goes, so the
    // iterator comes from erase.
    for (auto it = pending_.begin(); it != pending_.end();) {
        const int handle = it->first;
        const int state = skarnel_art_state(handle);
        if (state == 0) {
            ++it;
            continue;
        }
        Pending p = std::move(it->second);
        it = pending_.erase(it);
        if (p.dropped) {
            if (state > 0) {
                // Nobody will take over this texture, so it is deleted here.
                GLuint t = GLuint(state);
                glDeleteTextures(1, &t);
            }
            skarnel_art_forget(handle);
            continue;
        }
        render::MadeArt m;
        m.id = p.id;
        m.size = p.size;
        if (state > 0) {
            m.texture = render::TextureId(state);
            // The picture's alpha, read once, tells the core what it covers.
            const size_t bytes = size_t(p.size.w) * size_t(p.size.h) * 4;
            if (void* px = std::malloc(bytes)) {
                // The pixels have to be read before the handle is forgotten below. In a
                // little-endian 32-bit word of RGBA bytes the alpha is the top byte, hence the
                // mask. Without the memory or the pixels, the alpha keeps its default.
                if (skarnel_art_pixels(handle, px))
                    m.alpha = render::ScanAlpha(px, p.size.w, p.size.h, p.size.w * 4, 0xFF000000u);
                std::free(px);
            }
        } else {
            engine::Log::Error("WebGL: the art " + p.id + " does not rasterise");
        }
        skarnel_art_forget(handle);
        // A failed picture is reported too, with no texture set, so the painter hears an answer
        // for it.
        made.push_back(std::move(m));
    }
}

void Renderer::DropArt() {
    // The requests are only marked, since the page may still deliver a texture for each;
    // CollectArt frees those as they come.
    for (auto& [handle, p] : pending_) p.dropped = true;
}

render::TextTexture Renderer::MakeText(const std::string& text, int pixelSize, bool bold,
                                       int wrapWidth, render::TextAlign align) {
    int size[2] = {0, 0};
    unsigned t = skarnel_text_texture(text.c_str(), pixelSize, bold, wrapWidth, int(align), size);
    return {render::TextureId(t), {size[0], size[1]}};
}

render::Size Renderer::MeasureText(std::string_view utf8, int pixelSize, bool bold, int wrapWidth) {
    // A string_view need not end in a null, which the page's function needs; the scratch string
    // adds one and keeps its capacity between calls.
    textScratch_.assign(utf8);
    int size[2] = {0, 0};
    skarnel_text_measure(textScratch_.c_str(), pixelSize, bold, wrapWidth, size);
    return {size[0], size[1]};
}

void Renderer::FreeTexture(render::TextureId texture) {
    if (!texture) return;
    // Queued triangles still sample this texture, so they are drawn before it is deleted.
    if (texture == batchTexture_) Flush();
    if (auto it = targets_.find(texture); it != targets_.end()) {
        glDeleteFramebuffers(1, &it->second.framebuffer);
        targets_.erase(it);
    }
    GLuint t = texture;
    glDeleteTextures(1, &t);
}

render::TextureId Renderer::MakeTarget(render::Size size) {
    if (size.w <= 0 || size.h <= 0) return 0;
    // Triangles already queued belong to the current framebuffer, and this method ends with the
    // canvas bound; left in the batch, they would be drawn there instead.
    Flush();
    GLuint tex = 0, fbo = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, size.w, size.h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // Drawn on whole pixels at its own size: each texel lands on one pixel.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // The new target is not aimed at yet: DrawInto has to be called before anything is drawn into
    // it.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) {
        engine::Log::Error("WebGL: cannot make a picture to draw into");
        glDeleteFramebuffers(1, &fbo);
        glDeleteTextures(1, &tex);
        return 0;
    }
    targets_[tex] = {fbo, size.w, size.h};
    return tex;
}

void Renderer::DrawInto(render::TextureId target) {
    auto it = targets_.find(target);
    // Zero or an unknown target means the canvas.
    if (!target || it == targets_.end()) {
        Aim(0, width_, height_, false);
        return;
    }
    Aim(it->second.framebuffer, it->second.w, it->second.h, true);
}

void Renderer::Aim(GLuint framebuffer, int w, int h, bool flip) {
    // The queued vertices were placed for the old framebuffer and size, so they go out before
    // either changes. The uniforms below need program_ in use, which Render sees to.
    Flush();
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, w, h);
    glUniform2f(sizeUniform_, float(w), float(h));
    glUniform1f(flipUniform_, flip ? -1.f : 1.f);
    aimW_ = w;
    aimH_ = h;
    aimFlip_ = flip;
    // A clip belongs to the picture it was set for.
    scissor_ = false;
    glDisable(GL_SCISSOR_TEST);
}

// ---- drawing ---------------------------------------------------------------------

void Renderer::Flush() {
    // The texture and blend are set only here, from the batch's own fields, so a caller flushes
    // before it changes those fields.
    if (batch_.empty()) return;
    glBindTexture(GL_TEXTURE_2D, batchTexture_);
    if (batchBlend_ == render::Blend::None)
        glDisable(GL_BLEND);
    else
        glEnable(GL_BLEND);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(batch_.size() * sizeof(Vertex)), batch_.data(),
                 GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(batch_.size()));
    batch_.clear();
}

void Renderer::Use(GLuint texture, render::Blend blend) {
    // Untextured draws share the white texel, so a run of plain rectangles with the same blend
    // stays one batch.
    if (!texture) texture = white_;
    if (texture == batchTexture_ && blend == batchBlend_) return;
    Flush();
    batchTexture_ = texture;
    batchBlend_ = blend;
}

void Renderer::SetClip(const render::PixelRect* clip) {
    // A clip that changes nothing returns before the flush, which keeps the batch whole. clip_
    // keeps its old value once clipping is off, so scissor_ is tested with it.
    if (!clip && !scissor_) return;
    if (clip && scissor_ && *clip == clip_) return;
    Flush();
    scissor_ = clip != nullptr;
    if (!clip) {
        glDisable(GL_SCISSOR_TEST);
        return;
    }
    clip_ = *clip;
    glEnable(GL_SCISSOR_TEST);
    // Clips come from the top-left; GL counts rows from the bottom.
    const int y = aimFlip_ ? clip->y : aimH_ - (clip->y + clip->h);
    // On a canvas 600 high, a clip at y 100 and 50 high starts at GL row 600 - 150 = 450; in a
    // flipped target it stays at 100. GL refuses a negative size and would keep the former box, so
    // such a size becomes 0.
    glScissor(clip->x, y, std::max(0, clip->w), std::max(0, clip->h));
}

void Renderer::Clear(render::Rgba8 c) {
    // The clear happens at once, so earlier draws must reach the framebuffer before it. GL applies
    // the scissor to clears too: with a clip set, only that part is cleared.
    Flush();
    glClearColor(c.r / 255.f, c.g / 255.f, c.b / 255.f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
}

void Renderer::Geometry(render::TextureId texture, render::Blend blend,
                        const render::Vertex* vertices, int count, const int* indices,
                        int indexCount) {
    Use(texture, blend);
    // Indices are expanded into plain vertices, so meshes from separate calls can join one
    // glDrawArrays.
    for (int i = 0; i < indexCount; ++i) {
        const int k = indices[i];
        if (k < 0 || k >= count) continue;
        const render::Vertex& v = vertices[k];
        // The tint is multiplied by its alpha to suit the blend function: colour (255, 128, 0) at
        // alpha 128 becomes about (0.50, 0.25, 0, 0.50).
        const float a = v.color.a / 255.f;
        batch_.push_back({v.position.x, v.position.y, v.tex.x, v.tex.y, v.color.r / 255.f * a,
                          v.color.g / 255.f * a, v.color.b / 255.f * a, a});
    }
}

void Renderer::FillRect(const render::FloatRect& r, render::Rgba8 color, render::Blend blend) {
    const render::Vertex v[4] = {{{r.x, r.y}, color, {0, 0}},
                                 {{r.x + r.w, r.y}, color, {1, 0}},
                                 {{r.x + r.w, r.y + r.h}, color, {1, 1}},
                                 {{r.x, r.y + r.h}, color, {0, 1}}};
    static const int idx[6] = {0, 1, 2, 0, 2, 3};
    Geometry(0, blend, v, 4, idx, 6);
}

void Renderer::Copy(render::TextureId texture, const render::PixelRect& d, render::Rgba8 tint) {
    const float x0 = float(d.x), y0 = float(d.y), x1 = float(d.x + d.w), y1 = float(d.y + d.h);
    const render::Vertex v[4] = {{{x0, y0}, tint, {0, 0}},
                                 {{x1, y0}, tint, {1, 0}},
                                 {{x1, y1}, tint, {1, 1}},
                                 {{x0, y1}, tint, {0, 1}}};
    static const int idx[6] = {0, 1, 2, 0, 2, 3};
    Geometry(texture, render::Blend::Alpha, v, 4, idx, 6);
}

void Renderer::Render(const engine::DrawList& list) {
    if (!program_) return;
    Resize();
    // Aim sets uniforms of the program in use, so this comes first. Aim also turns the scissor
    // off, without which the clear below could miss part of the canvas.
    glUseProgram(program_);
    Aim(0, width_, height_, false);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glActiveTexture(GL_TEXTURE0);
    // Source colours are already multiplied by alpha, so they are added in full.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Use never keeps 0 as a texture, so the frame's first draw cannot match what the last frame
    // left.
    batchTexture_ = 0;
    // The core clears only when nothing opaque covers the screen; under a
    // cover the canvas's own clear colour never shows.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    painter_.Draw(list, {width_, height_}, false);
    Flush();
    SetClip(nullptr);
    painter_.EndFrame();
    skarnel_mark_frame();
    if (!capturePath_.empty()) {
        // Taken in the task that drew the frame, while the drawing buffer is whole.
        static int nextToken = 1;
        const int token = nextToken++;
        // The listener is stored before the capture starts, so it is in place whenever the result
        // comes. The exchange empties captureDone_, so a later CaptureNext does not report false
        // to a capture under way.
        RememberCapture(token, std::exchange(captureDone_, nullptr));
        skarnel_capture(capturePath_.c_str(), token);
        capturePath_.clear();
    }
}

}  // namespace web

#pragma once
// Sprites, sprite renderers, animation controllers and the renderer interface.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/component.h"
#include "engine/pool.h"

namespace engine {

class Engine;
class Label;
class Image;

// One picture: a region of an art texture (an SVG), with its size in world units.
struct Sprite {
    std::string name;
    std::string texture;     // art id
    Rect uv{0, 0, 1, 1};     // region of the texture, normalised, origin top-left
    Vec2 size{1, 1};         // world units at scale 1
    Vec2 pivot{0.5f, 0.5f};  // normalised, from the lower-left corner
    // A vertical gradient under the texture, top to bottom, drawn from vertex
    // colours: a sky needs no texture of its own size for it.
    struct Stop {
        float offset = 0;  // 0 top .. 1 bottom
        Color color;
    };
    std::vector<Stop> fill{};
    // Where the texture lies on the sprite, normalised, origin top-left: a
    // texture need only cover what the fill does not draw.
    Rect textureRect{0, 0, 1, 1};
};

// All sprites of the game, by name. Pointers stay valid for the process.
class SpriteLibrary {
  public:
    const Sprite* Get(const std::string& name) const;  // null when unknown
    const Sprite* Add(Sprite s);                       // replaces a sprite of the same name
    // Adds the frames of an animation strip: texture split into `count` columns.
    std::vector<const Sprite*> AddStrip(const std::string& baseName, const std::string& texture,
                                        int count, Vec2 frameSize, Vec2 pivot = {0.5f, 0.5f});
    const std::map<std::string, std::unique_ptr<Sprite>>& all() const { return sprites_; }

    // Where the renderer finds the SVG text of an art id, and the keys the
    // build made of those texts, by the text's address (its length, the key).
    using ArtKeys = std::map<const char*, std::pair<size_t, uint64_t>>;
    void SetArtSource(std::map<std::string, std::string_view> const* art,
                      ArtKeys const* keys = nullptr) {
        art_ = art;
        artKeys_ = keys;
    }
    const std::string_view* ArtText(const std::string& texture) const;
    // The key the build made of this very text (not a copy of it); 0: none.
    uint64_t BuiltArtKey(std::string_view text) const;
    // World size of a whole texture, for rasterising it at the right resolution.
    void SetTextureSize(const std::string& texture, Vec2 worldSize) {
        textureSizes_[texture] = worldSize;
    }
    Vec2 TextureSize(const std::string& texture) const;
    // Texture pixels per screen pixel a texture is made at: a soft picture (a
    // glow, cloth, far hills) looks the same made at a fraction of the screen's
    // detail and scaled up, in a fraction of the memory. 1 unless set.
    void SetTextureDetail(const std::string& texture, float detail) {
        textureDetails_[texture] = detail;
    }
    float TextureDetail(const std::string& texture) const;
    // A picture seen only now and then (the curtain between scenes, a house
    // ad): a renderer that can make it again within a frame lets its texture
    // go once it has been out of sight a moment.
    void SetTextureSeldomSeen(const std::string& texture) { seldomSeen_.insert(texture); }
    bool TextureSeldomSeen(const std::string& texture) const {
        return seldomSeen_.count(texture) != 0;
    }

  private:
    std::map<std::string, std::unique_ptr<Sprite>> sprites_;
    std::map<std::string, Vec2> textureSizes_;
    std::map<std::string, float> textureDetails_;
    std::set<std::string> seldomSeen_;
    std::map<std::string, std::string_view> const* art_ = nullptr;
    ArtKeys const* artKeys_ = nullptr;
};
SpriteLibrary& Sprites();

class SpriteRenderer : public Behaviour<SpriteRenderer> {
  public:
    const Sprite* sprite = nullptr;
    Color color = Color::White();
    bool flipX = false;
    bool flipY = false;
    int sortingLayer = 0;  // drawn in ascending layer, then order
    int sortingOrder = 0;
    // Drawn at whole pixels: a slow drift then steps a pixel at a time, and
    // the frames in between need not draw it again.
    bool pixelSnap = false;

    // The sprite's axis-aligned bounds in world units, as drawn now.
    Rect bounds() const;

    void OnAttach() override;
    void OnDetach() override;
};

// An animation controller. Boolean parameters choose the state: the first state
// whose conditions hold wins. Each state plays its frames at its own rate,
// looping or not. A disabled controller is frozen.
struct AnimationState {
    std::string name;
    std::vector<const Sprite*> frames;
    float fps = 8;
    bool loop = true;
    std::vector<std::string> whenTrue;   // parameters that must be set
    std::vector<std::string> whenFalse;  // parameters that must be clear
};

struct AnimatorController {
    std::vector<AnimationState> states;  // in priority order; the last is the fallback
};

class Animator : public Behaviour<Animator> {
  public:
    std::shared_ptr<const AnimatorController> controller;
    Ref<SpriteRenderer> target;  // null: the renderer on the same object

    void SetBool(const std::string& name, bool value);
    bool GetBool(const std::string& name) const;
    const std::string& currentState() const;
    int currentFrame() const { return frame_; }

    void Start() override;
    void LateUpdate() override;
    // Steps the animation by dt at once (used by LateUpdate, and by tests).
    void Advance(float dt);

  private:
    int ChooseState() const;
    void Apply();
    // Pooled nodes: a bird hit in every frame sets a parameter on a fresh clone.
    std::map<std::string, bool, std::less<>, pool::Allocator<std::pair<const std::string, bool>>>
        params_;
    int state_ = -1;
    float time_ = 0;
    int frame_ = 0;
};

// What the renderer draws in one frame, in order.
struct DrawItem {
    enum class Kind { Sprite, Image, Text } kind = Kind::Sprite;
    // World transform of the item's local space: world = M * local.
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    Rect local;  // the quad in local units
    const Sprite* sprite = nullptr;
    Color color;
    bool flipX = false, flipY = false;
    bool snap = false;             // upright quads land on whole pixels
    const Image* image = nullptr;  // for fills
    const Label* label = nullptr;
    bool clip = false;  // draw only inside clipRect (screen pixels, origin lower-left)
    Rect clipRect;
};

// The item's axis-aligned bounds in world units.
Rect WorldBounds(const DrawItem& item);
// The camera's view in world units for an output of width x height pixels.
Rect ViewRect(float cameraX, float cameraY, float orthographicSize, int width, int height);
// Whether bounds and view share at least an edge: culling keeps such sprites.
inline bool Touches(const Rect& bounds, const Rect& view) {
    return !(bounds.x + bounds.w < view.x || bounds.x > view.x + view.w ||
             bounds.y + bounds.h < view.y || bounds.y > view.y + view.h);
}

struct GuiStyle {
    int fontSize = 16;
    int alignment = 4;  // TextAnchor: 0 upper-left .. 8 lower-right, 4 middle-centre
    Color textColor = Color::White();
    Color background = Color::Clear();  // a one-colour texture behind the text
};

struct GuiLabel {
    Rect screenRect;  // pixels, origin at the upper-left corner
    std::string text;
    GuiStyle style;
};

struct DrawList {
    Color clearColor;
    float cameraX = 0, cameraY = 0, orthographicSize = 5;
    std::vector<DrawItem> world;  // sprites, sorted
    std::vector<DrawItem> ui;     // canvases in order, each in hierarchy order
    std::vector<GuiLabel> gui;
    void Clear() {
        world.clear();
        ui.clear();
        gui.clear();
    }
};

class IRenderer {
  public:
    virtual ~IRenderer() = default;
    virtual int width() const = 0;  // pixels
    virtual int height() const = 0;
    virtual void Render(const DrawList& list) = 0;  // draws and presents one frame
};

}  // namespace engine

#include "engine/render.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"

namespace engine {

SpriteLibrary& Sprites() {
    static SpriteLibrary lib;
    return lib;
}

const Sprite* SpriteLibrary::Get(const std::string& name) const {
    auto it = sprites_.find(name);
    return it == sprites_.end() ? nullptr : it->second.get();
}

const Sprite* SpriteLibrary::Add(Sprite s) {
    auto& slot = sprites_[s.name];
    if (slot) {
        *slot = std::move(s);  // keep the address: components may hold it
    } else {
        slot = std::make_unique<Sprite>(std::move(s));
    }
    return slot.get();
}

std::vector<const Sprite*> SpriteLibrary::AddStrip(const std::string& baseName,
                                                   const std::string& texture, int count,
                                                   Vec2 frameSize, Vec2 pivot) {
    std::vector<const Sprite*> frames;
    // The texture holds the whole row: four frames of 2 x 1 units make it 8 x 1.
    SetTextureSize(texture, {frameSize.x * count, frameSize.y});
    for (int i = 0; i < count; ++i) {
        Sprite s;
        // A single frame keeps the bare name, so Get(baseName) finds it; longer strips are stored
        // as baseName_0, baseName_1 and so on.
        s.name = count == 1 ? baseName : baseName + "_" + std::to_string(i);
        s.texture = texture;
        // Columns are equal in width: frame 1 of 4 starts at 0.25 and is 0.25 wide.
        s.uv = {float(i) / count, 0, 1.f / count, 1};
        s.size = frameSize;
        s.pivot = pivot;
        frames.push_back(Add(std::move(s)));
    }
    return frames;
}

const std::string_view* SpriteLibrary::ArtText(const std::string& texture) const {
    if (!art_) return nullptr;
    auto it = art_->find(texture);
    return it == art_->end() ? nullptr : &it->second;
}

uint64_t SpriteLibrary::BuiltArtKey(std::string_view text) const {
    if (!artKeys_) return 0;
    auto it = artKeys_->find(text.data());
    return it != artKeys_->end() && it->second.first == text.size() ? it->second.second : 0;
}

Vec2 SpriteLibrary::TextureSize(const std::string& texture) const {
    auto it = textureSizes_.find(texture);
    return it == textureSizes_.end() ? Vec2{1, 1} : it->second;
}

float SpriteLibrary::TextureDetail(const std::string& texture) const {
    auto it = textureDetails_.find(texture);
    return it == textureDetails_.end() ? 1.f : it->second;
}

void SpriteRenderer::OnAttach() {
    engine().Register(this);
}
void SpriteRenderer::OnDetach() {
    engine().Unregister(this);
}

Rect SpriteRenderer::bounds() const {
    if (!sprite) {
        Vec3 p = gameObject().position();
        return {p.x, p.y, 0, 0};
    }
    const Sprite& s = *sprite;
    // The pivot lies at the local origin: a width of 2 with pivot 0.5 runs from -1 to 1.
    float x0 = -s.pivot.x * s.size.x, y0 = -s.pivot.y * s.size.y;
    Vec3 corners[4] = {{x0, y0, 0},
                       {x0 + s.size.x, y0, 0},
                       {x0, y0 + s.size.y, 0},
                       {x0 + s.size.x, y0 + s.size.y, 0}};
    float mnx = 1e30f, mny = 1e30f, mxx = -1e30f, mxy = -1e30f;
    for (auto& c : corners) {
        // Under rotation any corner may become the extreme one, so all four are transformed.
        Vec3 w = gameObject().TransformPoint(c);
        mnx = std::min(mnx, w.x);
        mny = std::min(mny, w.y);
        mxx = std::max(mxx, w.x);
        mxy = std::max(mxy, w.y);
    }
    return {mnx, mny, mxx - mnx, mxy - mny};
}

// Works from the matrix stored in the item, not from a scene object. Taking minima and maxima also
// copes with a matrix that mirrors.
Rect WorldBounds(const DrawItem& it) {
    const Rect& l = it.local;
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    for (float lx : {l.x, l.x + l.w})
        for (float ly : {l.y, l.y + l.h}) {
            float wx = it.a * lx + it.c * ly + it.tx, wy = it.b * lx + it.d * ly + it.ty;
            x0 = std::min(x0, wx);
            x1 = std::max(x1, wx);
            y0 = std::min(y0, wy);
            y1 = std::max(y1, wy);
        }
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect ViewRect(float cameraX, float cameraY, float orthographicSize, int width, int height) {
    // The size is half the view's height. A zero, negative or tiny one falls back to 5, which at
    // 1600 x 800 pixels gives a view 20 wide and 10 high.
    float halfH = orthographicSize > 1e-6f ? orthographicSize : 5.f;
    float halfW = halfH * float(std::max(1, width)) / float(std::max(1, height));
    return {cameraX - halfW, cameraY - halfH, 2 * halfW, 2 * halfH};
}

// ---- animation controller ---------------------------------------------------------

void Animator::SetBool(const std::string& name, bool value) {
    params_[name] = value;
}

bool Animator::GetBool(const std::string& name) const {
    // A parameter never set reads as false and is not added, so it satisfies a whenFalse
    // condition.
    auto it = params_.find(name);
    return it != params_.end() && it->second;
}

const std::string& Animator::currentState() const {
    static const std::string none;
    // Before Start the state is -1, and a controller replaced later may have fewer states, so both
    // ends are checked.
    if (!controller || state_ < 0 || state_ >= int(controller->states.size())) return none;
    return controller->states[size_t(state_)].name;
}

int Animator::ChooseState() const {
    if (!controller || controller->states.empty()) return -1;
    const auto& states = controller->states;
    for (size_t i = 0; i < states.size(); ++i) {
        bool ok = true;
        for (auto& p : states[i].whenTrue) ok = ok && GetBool(p);
        for (auto& p : states[i].whenFalse) ok = ok && !GetBool(p);
        // The first match wins, so a state without conditions hides all those after it. When none
        // matches, the last state is used even though its own conditions fail.
        if (ok) return int(i);
    }
    return int(states.size()) - 1;
}

void Animator::Start() {
    state_ = ChooseState();
    time_ = 0;
    frame_ = 0;
    Apply();
}

void Animator::LateUpdate() {
    Advance(deltaTime());
}

void Animator::Advance(float dt) {
    int s = ChooseState();
    if (s != state_) {
        state_ = s;
        // A new state starts at time zero without adding dt, so its first frame is not cut short.
        time_ = 0;
    } else {
        time_ += dt;
    }
    if (state_ < 0) return;
    const AnimationState& st = controller->states[size_t(state_)];
    int n = int(st.frames.size());
    if (n == 0) return;
    int f = int(std::floor(time_ * st.fps));
    // At 8 fps, 0.3 s gives frame 2; with two frames, a looping state wraps to 0 and a non-looping
    // one holds 1.
    frame_ = st.loop ? f % n : std::min(f, n - 1);
    Apply();
}

void Animator::Apply() {
    if (state_ < 0 || !controller) return;
    const AnimationState& st = controller->states[size_t(state_)];
    if (st.frames.empty()) return;
    // A target that has been destroyed counts as unset, so the renderer on the animator's own
    // object takes over.
    SpriteRenderer* sr = target ? target.get() : gameObject().GetComponent<SpriteRenderer>();
    if (sr) sr->sprite = st.frames[size_t(std::clamp(frame_, 0, int(st.frames.size()) - 1))];
}

}  // namespace engine

/*
 * Keeps the object tree: parent links, active state, transforms, components and messages. Only
 * local position, rotation and scale are stored; world values are worked out by walking up the
 * parents at each call, so a moved parent needs no update of its children. The active state, by
 * contrast, is cached per object and pushed down the tree whenever a flag or a parent changes.
 * Objects without a parent are listed in the engine's roots.
 */
#include "engine/object.h"

#include <algorithm>
#include <new>

#include "engine/engine.h"

namespace engine {

namespace detail {
// Returned by reference so a caller can set and reset it; each thread has its own, null at first.
CloneContext*& CurrentClone() {
    thread_local CloneContext* ctx = nullptr;
    return ctx;
}
void CloneContext::Sort() {
    std::sort(map.begin(), map.end(), [](auto& x, auto& y) { return x.first < y.first; });
}
// A binary search, so Sort must have run after the last entry was added. Null means the key has no
// entry.
void** CloneContext::Find(const void* key) {
    auto it = std::lower_bound(map.begin(), map.end(), key,
                               [](auto& e, const void* k) { return e.first < k; });
    return it != map.end() && it->first == key ? &it->second : nullptr;
}
std::shared_ptr<Life> LifeOf(const Object* o) {
    return o->life();
}
std::shared_ptr<Life> LifeOf(const Component* c) {
    return c->owner() ? c->owner()->life() : nullptr;
}
}  // namespace detail

Object::Object(Engine& engine, std::string name) : engine_(&engine), name_(std::move(name)) {}

// Holders of the shared Life can outlive the object and learn here that it is gone.
Object::~Object() {
    if (life_) life_->alive = false;
}

// Rebuilds the object at the same address while reusing the memory of its strings and vectors.
// Components are destroyed before the object itself; children are only dropped from the list,
// since it does not own them.
void Object::Reincarnate(std::string_view name) {
    std::string n = std::move(name_), t = std::move(tag_);
    std::vector<Object*> ch = std::move(children_);
    std::vector<std::unique_ptr<Component>> cs = std::move(components_);
    n.assign(name);
    t.assign("Untagged");
    ch.clear();
    cs.clear();
    // Taken before the destructor call, after which the members may no longer be read.
    Engine& e = *engine_;
    this->~Object();
    new (this) Object(e, std::string());
    name_ = std::move(n);
    tag_ = std::move(t);
    children_ = std::move(ch);
    components_ = std::move(cs);
}

void Object::SetActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    RefreshActiveInHierarchy();
}

void Object::RefreshActiveInHierarchy() {
    bool was = activeInHierarchy_;
    // Reads the parent's cached flag, so parents must be refreshed before their children. Wake is
    // called only on the change from inactive to active, for a parent ahead of its children.
    activeInHierarchy_ = activeSelf_ && (!parent_ || parent_->activeInHierarchy_);
    if (!was && activeInHierarchy_) engine_->Wake(this);
    for (Object* ch : children_) ch->RefreshActiveInHierarchy();
}

bool Object::IsChildOf(const Object* ancestor) const {
    for (const Object* p = parent_; p; p = p->parent_)
        if (p == ancestor) return true;
    return false;
}

Object* Object::FindChild(std::string_view name) const {
    for (Object* ch : children_)
        if (ch->name_ == name) return ch;
    return nullptr;
}

// The object becomes the last child of its new parent, or the last root for null. A descendant
// must not be passed: the walks up the parents would never end.
void Object::SetParent(Object* parent, bool worldPositionStays) {
    if (parent == parent_ || parent == this) return;
    // World values are read before the relink, since they depend on the old parent.
    Vec3 wp = position();
    float wr = rotation();
    Vec3 ws = lossyScale();
    auto& oldList = parent_ ? parent_->children_ : engine_->roots_;
    oldList.erase(std::remove(oldList.begin(), oldList.end(), this), oldList.end());
    parent_ = parent;
    (parent_ ? parent_->children_ : engine_->roots_).push_back(this);
    if (worldPositionStays) {
        Vec3 ps = parent_ ? parent_->lossyScale() : Vec3::One();
        // A world scale of 6 under a parent scale of 2 becomes 3 locally; a zero parent scale
        // keeps the world value instead of dividing.
        auto div = [](float a, float b) { return b != 0 ? a / b : a; };
        localScale_ = {div(ws.x, ps.x), div(ws.y, ps.y), div(ws.z, ps.z)};
        localRotation_ = wr - (parent_ ? parent_->rotation() : 0.f);
        // Needs the new parent_ in place, and notifies the position listener itself, hence the
        // separate call in the other branch.
        setPosition(wp);
    } else if (positionListener_) {
        positionListener_->OnLocalPositionWritten();
    }
    RefreshActiveInHierarchy();
}

void Object::setLocalPosition(Vec3 p) {
    localPosition_ = p;
    if (positionListener_) positionListener_->OnLocalPositionWritten();
}

// (a, b) is the scaled x axis and (c, d) the scaled y axis: at 90 degrees with scale (2, 3) they
// are (0, 2) and (-3, 0).
Object::Affine Object::LocalMatrix() const {
    float r = localRotation_ * kDeg2Rad;
    float cs = std::cos(r), sn = std::sin(r);
    Affine m;
    m.a = cs * localScale_.x;
    m.b = sn * localScale_.x;
    m.c = -sn * localScale_.y;
    m.d = cs * localScale_.y;
    m.tx = localPosition_.x;
    m.ty = localPosition_.y;
    m.tz = localPosition_.z;
    m.sz = localScale_.z;
    return m;
}

Object::Affine Object::WorldMatrix() const {
    Affine l = LocalMatrix();
    if (!parent_) return l;
    // Parent times local, recursively up to the root. Under a parent at (10, 0) turned by 90
    // degrees, a local (1, 0) lands at (10, 1).
    Affine p = parent_->WorldMatrix();
    Affine m;
    m.a = p.a * l.a + p.c * l.b;
    m.b = p.b * l.a + p.d * l.b;
    m.c = p.a * l.c + p.c * l.d;
    m.d = p.b * l.c + p.d * l.d;
    m.tx = p.a * l.tx + p.c * l.ty + p.tx;
    m.ty = p.b * l.tx + p.d * l.ty + p.ty;
    m.sz = p.sz * l.sz;
    m.tz = p.sz * l.tz + p.tz;
    return m;
}

Vec3 Object::position() const {
    Affine m = WorldMatrix();
    return {m.tx, m.ty, m.tz};
}

void Object::setPosition(Vec3 p) {
    setLocalPosition(parent_ ? parent_->InverseTransformPoint(p) : p);
}

// A plain sum, not wrapped: 300 under a parent at 100 reads 400.
float Object::rotation() const {
    float r = localRotation_;
    for (const Object* o = parent_; o; o = o->parent_) r += o->localRotation_;
    return r;
}

void Object::setRotation(float deg) {
    localRotation_ = deg - (parent_ ? parent_->rotation() : 0.f);
}

// Multiplies axis by axis and ignores rotation, so it can differ from WorldMatrix when a turned
// child sits under an uneven scale.
Vec3 Object::lossyScale() const {
    Vec3 s = localScale_;
    for (const Object* o = parent_; o; o = o->parent_) s = Vec3::Scale(s, o->localScale_);
    return s;
}

Vec3 Object::TransformPoint(Vec3 local) const {
    return WorldMatrix().Apply(local);
}

Vec3 Object::InverseTransformPoint(Vec3 w) const {
    Affine m = WorldMatrix();
    float det = m.a * m.d - m.b * m.c;
    // A zero x or y scale anywhere up the chain flattens the plane and leaves no inverse, so the
    // origin is returned.
    if (det == 0) return {};
    float x = w.x - m.tx, y = w.y - m.ty;
    return {(m.d * x - m.c * y) / det, (-m.b * x + m.a * y) / det,
            m.sz != 0 ? (w.z - m.tz) / m.sz : 0.f};
}

Vec2 Object::right() const {
    return rotz::RightAxis(rotation());
}

// Only the root's flag counts; one set on a child has no effect while it has a parent.
bool Object::kept() const {
    const Object* o = this;
    while (o->parent_) o = o->parent_;
    return o->keep_;
}

bool Object::isTemplate() const {
    const Object* o = this;
    while (o->parent_) o = o->parent_;
    return o == engine_->templateRoot_;
}

void Object::AttachComponent(std::unique_ptr<Component> c) {
    Component* raw = c.get();
    // The owner is set before OnAttach so the component can reach its object there; the engine
    // learns of it afterwards.
    raw->owner_ = this;
    components_.push_back(std::move(c));
    raw->OnAttach();
    engine_->RegisterComponent(raw);
}

// One component that accepts the message is enough to avoid the error, even if others reject the
// argument's kind. An object awaiting destruction drops the message silently.
void Object::SendMessage(std::string_view name, MessageArg arg) {
    if (pendingDestroy_) return;
    bool delivered = false, mismatch = false;
    // Index loop: a handler may add components to this object.
    for (size_t i = 0; i < components_.size(); ++i) {
        bool kindMismatch = false;
        if (components_[i]->ReceiveMessage(name, arg, kindMismatch)) {
            if (kindMismatch)
                mismatch = true;
            else
                delivered = true;
        }
    }
    if (!delivered) {
        Log::Error("SendMessage " + std::string(name) + " has no receiver on \"" + name_ + "\"" +
                   (mismatch ? " for that kind of argument" : ""));
    }
}

}  // namespace engine

/*
 * Runs a scene of objects and components one frame at a time. Step takes the input, then calls
 * components, routines, layout and drawing in a fixed order of phases, and leaves freeing objects
 * and changing scenes to the end, so pointers stay valid while callbacks run. Components register
 * when attached, are woken at once or when the current build ends, and join the frame loop at the
 * next Step. Destroy only marks a tree; FlushDestroyed later purges the lists that point to it and
 * keeps the emptied objects for NewObject to reuse. Cloning, waking and sorting work in buffers
 * kept by the engine.
 */
#include "engine/engine.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "engine/ui_system.h"

namespace engine {
namespace {
// Set by the constructor and again by Step, so with two engines alive it is the one that was made
// or stepped last.
Engine* g_current = nullptr;
// Enough for the busiest play's birds, effects and popups; a scene change may
// free more, and those go back to the heap.
constexpr size_t kMaxSpareObjects = 1024;
constexpr size_t kNameRoom = 31;
constexpr size_t kComponentRoom = 8;
}  // namespace

namespace detail {
// Routines have no engine at hand when they suspend, so they ask here; without an engine the
// answers are frame 0 and Idle.
long long CurrentFrameForRoutines() {
    return g_current ? g_current->frame() : 0;
}
FramePhase CurrentPhaseForRoutines() {
    return g_current ? g_current->phase() : FramePhase::Idle;
}
}  // namespace detail

Engine::Engine(Platform platform)
    : platform_(std::move(platform)), ui_(std::make_unique<UiSystem>()) {
    g_current = this;
    // The root is switched off before anything hangs under it, so a component added to a template
    // finds its owner inactive and is not woken.
    templateRoot_ = CreateObject("__templates");
    templateRoot_->SetActive(false);
}

Engine::~Engine() {
    // Destroy only marks and queues, so roots_ does not change under this loop; the flush then
    // runs OnDestroy while Current() can still return this engine.
    for (Object* r : roots_) Destroy(r);
    FlushDestroyed();
    routines_.clear();
    newRoutines_.clear();
    if (g_current == this) g_current = nullptr;
}

Engine* Engine::Current() {
    return g_current;
}

// ---- objects ---------------------------------------------------------------

Object* Engine::CreateObject(std::string name, Object* parent) {
    return NewObject(name, parent);
}

Object* Engine::NewObject(std::string_view name, Object* parent) {
    std::unique_ptr<Object> obj;
    // A spare keeps the buffers it grew in its earlier life, which is what makes a repeated clone
    // free of heap use. It still gets a fresh id below and goes to the end of objects_, so
    // creation order holds for reused objects too.
    if (!spare_.empty()) {
        obj = std::move(spare_.back());
        spare_.pop_back();
        obj->Reincarnate(name);
    } else {
        obj = std::make_unique<Object>(*this, std::string(name));
        // Room for a clone's name and a bird's components, so that whatever this
        // object is taken back as later fits in the buffers it already has.
        obj->name_.reserve(kNameRoom);
        obj->components_.reserve(kComponentRoom);
    }
    Object* raw = obj.get();
    raw->id_ = nextId_++;
    objects_.push_back(std::move(obj));
    roots_.push_back(raw);
    if (parent) raw->SetParent(parent, false);
    raw->RefreshActiveInHierarchy();
    return raw;
}

Object* Engine::CreateTemplate(std::string name) {
    return CreateObject(std::move(name), templateRoot_);
}

// The component is walked by the frame loop only from the next Step on, but its Awake may run
// right here, before AddComponent returns. On an inactive owner it stays unwoken until Wake is
// called for that object.
void Engine::RegisterComponent(Component* c) {
    newComponents_.push_back(c);
    componentsDirty_ = true;
    // While a scene or clone is being built, Awake has to wait: the siblings, children and
    // position it may ask for are not in place yet.
    if (building_ > 0) {
        toWake_.push_back(c);
    } else if (c->owner_->activeInHierarchy_ && !c->awoken_) {
        c->awoken_ = true;
        c->Awake();
    }
}

void Engine::Wake(Object* obj) {
    if (building_ > 0 || obj->pendingDestroy_) return;  // woken when the build ends
    // Goes by index because an Awake may add components and move the vector's storage. The flag is
    // set before the call, so a nested Wake cannot run the same Awake twice, and activity is
    // checked again for each component since an Awake may switch its object off.
    for (size_t i = 0; i < obj->components_.size(); ++i) {
        Component* c = obj->components_[i].get();
        if (!c->awoken_ && obj->activeInHierarchy_) {
            c->awoken_ = true;
            c->Awake();
        }
    }
}

// Wakes the components collected while a scene or a clone was being built.
void Engine::WakeAll(std::vector<Component*>& list) {
    // One buffer per nesting depth: an Awake that clones comes back here while the outer batch is
    // still being walked. The buffers sit behind pointers, so growing wakeScratch_ leaves the
    // outer reference valid.
    if (wakeDepth_ == wakeScratch_.size())
        wakeScratch_.push_back(std::make_unique<std::vector<Component*>>());
    std::vector<Component*>& batch = *wakeScratch_[wakeDepth_++];
    batch.clear();
    // The swap empties the caller's list before the first Awake, so components collected by nested
    // builds form a batch of their own.
    batch.swap(list);
    for (Component* c : batch) {
        Object* o = c->owner_;
        if (!c->awoken_ && o->activeInHierarchy_ && !o->pendingDestroy_) {
            c->awoken_ = true;
            c->Awake();
        }
    }
    batch.clear();
    --wakeDepth_;
}

Object* Engine::CloneTree(const Object& src, Object* parent, detail::CloneContext& ctx,
                          std::vector<std::pair<const Component*, Component*>>& comps) {
    // Copies the objects only, parent before children, and notes the components for Clone to copy
    // later. That way the map knows the whole tree before a component is copied, and a reference
    // to a part further down can be recognised as an inner one.
    Object* o = NewObject(src.name_, nullptr);
    o->tag_ = src.tag_;
    o->activeSelf_ = src.activeSelf_;
    o->localPosition_ = src.localPosition_;
    o->localRotation_ = src.localRotation_;
    o->localScale_ = src.localScale_;
    if (parent) o->SetParent(parent, false);
    ctx.map.emplace_back(&src, o);
    for (auto& c : src.components_) {
        ctx.map.emplace_back(c.get(), nullptr);  // known now, filled once copied
        comps.emplace_back(c.get(), nullptr);
    }
    for (Object* ch : src.children_) CloneTree(*ch, o, ctx, comps);
    return o;
}

Object* Engine::Clone(const Object& original, Vec3 position, float rotationDeg, Object* parent) {
    // Traced from outside a build: the count goes to 1 here, to 2 in the inner Clone and back to
    // 1, so the inner call wakes nothing. It reaches 0 only below, after position and rotation are
    // set.
    ++building_;  // wake only once the clone stands where it was asked to
    Object* o = Clone(original, parent, false);
    o->setPosition(position);
    o->setRotation(rotationDeg);
    if (--building_ == 0) WakeAll(toWake_);
    return o;
}

Object* Engine::Clone(const Object& original, Object* parent, bool worldPositionStays) {
    ++building_;
    if (cloneDepth_ == cloneScratch_.size())
        cloneScratch_.push_back(std::make_unique<CloneScratch>());
    // Taken by depth, so a Clone that starts while this one is at work gets other buffers; the
    // pointer keeps this reference good if cloneScratch_ grows.
    CloneScratch& scratch = *cloneScratch_[cloneDepth_++];
    detail::CloneContext& ctx = scratch.ctx;
    auto& comps = scratch.comps;
    auto& copies = scratch.copies;
    ctx.Clear();
    comps.clear();
    copies.clear();
    Vec3 wp = original.position();
    float wr = original.rotation();
    Object* root = CloneTree(original, nullptr, ctx, comps);
    root->name_.append("(Clone)");
    // All keys are in by now; from here on only the values of component entries are filled in.
    ctx.Sort();

    // Code running inside CloneComponent takes no context argument and reaches the map and the
    // fixup list through this pointer. It is set only for the copying.
    detail::CurrentClone() = &ctx;
    for (auto& [src, dst] : comps) {
        copies.push_back(src->CloneComponent());
        dst = copies.back().get();
        *ctx.Find(src) = dst;
    }
    detail::CurrentClone() = nullptr;
    // Attach each copy to the clone of its template's object, then point the
    // inner references at the clone (a component's life is its owner's).
    for (size_t i = 0; i < comps.size(); ++i) {
        Object* owner = static_cast<Object*>(*ctx.Find(comps[i].first->owner()));
        owner->AttachComponent(std::move(copies[i]));
    }
    // Runs after the last copy is in the map and attached, so a reference from the first component
    // to the last resolves as well as one the other way round.
    for (auto& f : ctx.fixups) f();
    ctx.Clear();
    comps.clear();
    copies.clear();
    // The buffers are given back before anything is woken, so an Awake that clones can reuse this
    // depth.
    --cloneDepth_;
    if (parent) root->SetParent(parent, false);
    // Set after the parent, because giving the world pose of the original first would let the new
    // parent shift it.
    if (worldPositionStays) {
        root->setPosition(wp);
        root->setRotation(wr);
    }
    root->RefreshActiveInHierarchy();
    if (--building_ == 0) WakeAll(toWake_);
    return root;
}

void Engine::Reserve(const Object& original, int count) {
    if (count <= 0) return;
    size_t objects = 0, comps = 0, renderers = 0;
    std::vector<const Object*> tree{&original};
    // The list grows while it is walked, so the size is read anew each round; this yields the
    // template and all its descendants.
    for (size_t i = 0; i < tree.size(); ++i)
        for (Object* ch : tree[i]->children_) tree.push_back(ch);
    std::vector<std::pair<void*, size_t>> blocks;
    std::vector<std::shared_ptr<Life>> lives;
    for (const Object* o : tree) {
        ++objects;
        comps += o->components_.size();
        for (auto& c : o->components_) {
            renderers += dynamic_cast<const SpriteRenderer*>(c.get()) != nullptr;
            if (size_t n = c->StorageSize())
                for (int k = 0; k < count; ++k) blocks.emplace_back(pool::Allocate(n), n);
        }
        for (int k = 0; k < count; ++k) {
            auto spare = std::make_unique<Object>(*this, std::string());
            // Marked dead until NewObject takes it back, like an object that FlushDestroyed has
            // put aside.
            spare->life_->alive = false;
            // The 7 is the length of "(Clone)": a template name of 30 characters needs 37, while
            // one of 4 needs 11 and gets the usual room of 31.
            spare->name_.reserve(std::max(o->name_.size() + 7, kNameRoom));
            spare->components_.reserve(std::max(o->components_.size(), kComponentRoom));
            spare->children_.reserve(std::max<size_t>(o->children_.size(), 4));
            spare_.push_back(std::move(spare));
            lives.push_back(std::allocate_shared<Life>(pool::Allocator<Life>{}));
        }
    }
    // The blocks are released together, after all were taken. Releasing each one at once could
    // hand the same block out again and leave the pool with one instead of `count`. The Life
    // blocks are held in `lives` until the function returns for the same reason.
    for (auto [b, size] : blocks) pool::Release(b, size);
    const size_t n = size_t(count);
    objects_.reserve(objects_.size() + n * objects);
    roots_.reserve(roots_.size() + n);
    components_.reserve(components_.size() + n * comps);
    newComponents_.reserve(newComponents_.size() + n * comps);
    unstarted_.reserve(unstarted_.size() + n * comps);
    toWake_.reserve(toWake_.size() + n * comps);
    // One entry per clone is enough, as Destroy queues only the top of a tree; the roots need no
    // more either. The component lists take n times the whole tree: 10 clones with 3 components
    // each add room for 30.
    toDestroy_.reserve(toDestroy_.size() + n);
    renderers_.reserve(renderers_.size() + n * renderers);
    sortScratch_.reserve(sortScratch_.size() + n * renderers);
    drawList_.world.reserve(drawList_.world.size() + n * renderers);
}

namespace {
// The flag is set through a function the engine passes in, since that one has the engine's access
// to Object's private fields.
void MarkDoomed(Object* o, void (*mark)(Object*)) {
    mark(o);
    for (Object* ch : o->children()) MarkDoomed(ch, mark);
}
}  // namespace

void Engine::Destroy(Object* obj) {
    // Null and a second call for the same object do nothing. The whole subtree is marked at once,
    // so lookups, updates and drawing skip it from this moment, though its memory stays until
    // FlushDestroyed.
    if (!obj || obj->pendingDestroy_) return;
    MarkDoomed(obj, [](Object* o) { o->pendingDestroy_ = true; });
    toDestroy_.push_back(obj);
}

void Engine::DontDestroyOnLoad(Object* obj) {
    if (!obj) return;
    // BuildScene looks at keep_ on roots only, so the object must leave its parent or it would go
    // down with it. Its place in the world is kept.
    if (obj->parent_) obj->SetParent(nullptr, true);
    obj->keep_ = true;
}

// Children before their parent, each object's components in order.
void Engine::CollectDoomed(Object* obj) {
    for (Object* ch : obj->children_) CollectDoomed(ch);
    destroyOrder_.push_back(obj);
}

void Engine::DestroyNow(Object* obj) {
    destroyOrder_.clear();
    CollectDoomed(obj);
    for (Object* o : destroyOrder_) {
        // Two passes, so that each OnDestroy still finds its sibling components attached before
        // the first OnDetach runs.
        for (auto& c : o->components_) c->OnDestroy();
        for (auto& c : o->components_) c->OnDetach();
        o->life_->alive = false;
    }
    destroyOrder_.clear();
}

void Engine::FlushDestroyed() {
    if (toDestroy_.empty()) return;
    auto& doomed = doomed_;
    doomed.clear();
    // OnDestroy may destroy more objects: loop until nothing new is marked.
    while (!toDestroy_.empty()) {
        auto& batch = destroyBatch_;
        batch.clear();
        // OnDestroy may call Destroy and push to toDestroy_, so the batch is walked in a separate
        // vector.
        batch.swap(toDestroy_);
        for (Object* o : batch) {
            if (!o->life_->alive) continue;
            DestroyNow(o);
            doomed.push_back(o);
        }
        batch.clear();
    }
    auto dead = [](const Object* o) { return !o->life_->alive; };
    auto deadComp = [&](Component* c) { return dead(c->owner_); };
    // These sweeps read c->owner_ and must come before the components are freed below; a pointer
    // left in one of the lists would dangle in the next frame.
    std::erase_if(components_, deadComp);
    std::erase_if(newComponents_, deadComp);
    std::erase_if(unstarted_, deadComp);
    std::erase_if(toWake_, deadComp);
    auto deadSlot = [](const RoutineSlot& s) { return !s.life || !s.life->alive; };
    std::erase_if(routines_, deadSlot);
    std::erase_if(newRoutines_, deadSlot);
    for (Object* o : doomed) {
        // A living parent must forget the object, which may soon return as something else. A dead
        // parent has its whole child list cleared below.
        if (o->parent_ && !dead(o->parent_)) {
            auto& ch = o->parent_->children_;
            ch.erase(std::remove(ch.begin(), ch.end(), o), ch.end());
        }
    }
    doomed.clear();
    std::erase_if(roots_, dead);
    // The dead give up their components now, in creation order, and wait to be
    // taken back by the next object made.
    for (auto& o : objects_)
        if (dead(o.get())) o->components_.clear();
    // Closes the gaps in place and keeps creation order, on which Find relies for its first match.
    // With A, dead B and C, B goes to spare_, C moves to slot 1, and the resize to 2 drops the
    // empty tail.
    size_t keep = 0;
    for (size_t i = 0; i < objects_.size(); ++i) {
        if (!dead(objects_[i].get())) {
            if (keep != i) objects_[keep] = std::move(objects_[i]);
            ++keep;
        } else if (spare_.size() < kMaxSpareObjects) {
            objects_[i]->children_.clear();
            objects_[i]->parent_ = nullptr;
            spare_.push_back(std::move(objects_[i]));
        } else {
            objects_[i].reset();
        }
    }
    objects_.resize(keep);
}

// Returns the earliest created match, or null. The name must be equal in full, so a search for
// "Bird" does not find "Bird(Clone)".
Object* Engine::Find(std::string_view name) const {
    for (auto& o : objects_)
        if (!o->pendingDestroy_ && o->activeInHierarchy_ && o->name_ == name) return o.get();
    return nullptr;
}

Object* Engine::FindWithTag(std::string_view tag) const {
    for (auto& o : objects_)
        if (!o->pendingDestroy_ && o->activeInHierarchy_ && o->tag_ == tag) return o.get();
    return nullptr;
}

std::vector<Object*> Engine::FindAllWithTag(std::string_view tag) const {
    std::vector<Object*> out;
    for (auto& o : objects_)
        if (!o->pendingDestroy_ && o->activeInHierarchy_ && o->tag_ == tag) out.push_back(o.get());
    return out;
}

Camera* Engine::mainCamera() const {
    // An active object of this name comes first; if there is none, or it carries no camera, the
    // first camera on an active object serves.
    if (auto* c = FindComponent<Camera>("MainCamera")) return c;
    return FindComponent<Camera>();
}

// ---- scenes -----------------------------------------------------------------

void Engine::RegisterScene(std::string name, SceneBuilder builder) {
    // Registering a name again replaces its builder.
    scenes_[std::move(name)] = std::move(builder);
}

bool Engine::HasScene(std::string_view name) const {
    return scenes_.find(name) != scenes_.end();
}

Button* Engine::clickedButton() const {
    return ui_->clicked();
}

void Engine::FocusInputField(InputField* field) {
    ui_->FocusField(field);
}

void Engine::LoadScene(std::string_view name) {
    if (!HasScene(name)) {
        Log::Error("LoadScene: no scene is registered as \"" + std::string(name) + "\"");
        return;
    }
    // Only noted here and carried out in the Cleanup phase, so the caller's object lives on for
    // the rest of the frame. With several calls in one frame the last valid name wins; an unknown
    // one leaves an earlier request standing.
    pendingScene_ = std::string(name);
}

bool Engine::LoadSceneNow(std::string_view name) {
    if (!HasScene(name)) {
        Log::Error("LoadScene: no scene is registered as \"" + std::string(name) + "\"");
        return false;
    }
    // The old scene is torn down inside this call. A component calling it during play would lose
    // its own object while still running, so play uses LoadScene.
    BuildScene(name);
    return true;
}

void Engine::BuildScene(std::string_view name) {
    // The name must be registered, as `it` is used unchecked; LoadScene and LoadSceneNow both test
    // that first.
    auto it = scenes_.find(name);
    for (Object* r : std::vector<Object*>(roots_))
        if (!r->keep_) Destroy(r);
    // The old objects are gone before the builder runs, so their OnDestroy cannot touch the new
    // scene and their storage can be reused for it.
    FlushDestroyed();
    sceneName_ = it->first;
    ++sceneLoads_;
    Log::Debug("scene: " + sceneName_);
    ++building_;
    // The former template root was not marked to be kept and went with the old scene, so templates
    // need a new one.
    templateRoot_ = CreateObject("__templates");
    templateRoot_->SetActive(false);
    it->second(*this);
    // The scene's components wake here, when all its objects exist, and before the first layout.
    if (--building_ == 0) WakeAll(toWake_);
    UpdateLayout();
}

// ---- frame loop -------------------------------------------------------------

void Engine::StartRoutine(Component* owner, Routine r) {
    // A routine with no living owner is dropped before its first line runs. Otherwise it runs at
    // once, inside this call, up to its first wait, and one that never waits is not stored.
    if (!owner || !owner->owner_ || owner->owner_->pendingDestroy_) return;
    r.handle().resume();
    if (r.done()) return;
    // Goes to the waiting list, since RunRoutines may be walking routines_ and holds a reference
    // into it. The shared Life tells later whether the owner is gone without touching the owner.
    newRoutines_.push_back({owner, owner->owner_->life_, std::move(r)});
}

void Engine::RunRoutines(bool endOfFrame) {
    // Called twice a frame, so a routine started during Update can already be resumed at the end
    // of that same frame.
    for (auto& s : newRoutines_) routines_.push_back(std::move(s));
    newRoutines_.clear();
    bool anyDone = false;
    for (size_t i = 0; i < routines_.size(); ++i) {
        RoutineSlot& s = routines_[i];
        // The order matters: `owner` may be a dead pointer once the life has ended, so it is read
        // only after the life check.
        if (!s.life || !s.life->alive || s.owner->owner_->pendingDestroy_ || s.routine.done()) {
            anyDone = true;
            continue;
        }
        auto& p = s.routine.handle().promise();
        bool go = false;
        if (!endOfFrame) {
            // A wait begun in frame 5 passes when the count is 6. A wait on a pending result has
            // no frame condition and passes at the first such call that finds it done.
            go = (p.wait == WaitKind::NextFrame && p.waitFrame < time_.frameCount) ||
                 (p.wait == WaitKind::Pending && p.pending && p.pending->done);
        } else {
            // A wait begun during Update of frame 5 ends in frame 5. One begun in the EndOfFrame
            // phase itself waits for frame 6, so a routine looping on this wait runs once a frame.
            go = p.wait == WaitKind::EndOfFrame &&
                 (p.waitFrame < time_.frameCount || p.waitPhase < FramePhase::EndOfFrame);
        }
        if (!go) continue;
        // Cleared before the resume, because the routine writes its next wait while it runs.
        p.wait = WaitKind::None;
        p.pending.reset();
        // Resuming may start routines (they queue in newRoutines_) but never moves this slot.
        Routine::Handle h = s.routine.handle();
        h.resume();
        if (h.done()) anyDone = true;
    }
    if (anyDone) {
        std::erase_if(routines_, [](const RoutineSlot& s) {
            return !s.life || !s.life->alive || s.owner->owner_->pendingDestroy_ ||
                   s.routine.done();
        });
    }
}

bool Engine::RouteKeysToModal() {
    ModalLayer* top = nullptr;
    int topOrder = 0;
    bool holds = false;
    for (ModalLayer* m : modals_) {
        Object* o = m->owner_;
        if (!m->enabled_ || !o->activeInHierarchy_ || o->pendingDestroy_) continue;
        // Layers are ranked by the canvas on their topmost object; without one they count as order
        // 0.
        Object* root = o;
        while (root->parent()) root = root->parent();
        const Canvas* c = root->GetComponent<Canvas>();
        const int order = c ? c->sortingOrder : 0;
        // With orders 10, 20 and 20 the third layer wins, as an equal order goes to the one
        // registered later.
        if (!top || order >= topOrder) {
            top = m;
            topOrder = order;
        }
        // Gathered over all layers that are up, so a lower one can hold the game's time while
        // another has the keys.
        holds = holds || m->holdsTime;
    }
    modal_ = top;
    modalKeys_ = InputState{};
    if (!top) return false;
    // The pointer stays: what lies under a layer is for its own picture to cover.
    InputState& in = frameInput_;
    // Each key is moved rather than copied, so the game's input shows it as not pressed in this
    // frame and only the layer acts on it.
    modalKeys_.backDown = std::exchange(in.backDown, false);
    modalKeys_.enterDown = std::exchange(in.enterDown, false);
    modalKeys_.spaceDown = std::exchange(in.spaceDown, false);
    modalKeys_.focusStep = std::exchange(in.focusStep, 0);
    modalKeys_.arrowX = std::exchange(in.arrowX, 0);
    modalKeys_.arrowY = std::exchange(in.arrowY, 0);
    modalKeys_.pageStep = std::exchange(in.pageStep, 0);
    modalKeys_.backspaces = std::exchange(in.backspaces, 0);
    modalKeys_.textTyped = std::exchange(in.textTyped, std::string());
    return holds;
}

void Engine::Step(float dt) {
    g_current = this;
    platform_.input->BeginFrame();
    frameInput_ = platform_.input->state();
    // Comes before the clock is advanced, since a layer that holds time turns this frame's
    // deltaTime into 0.
    const bool held = RouteKeysToModal();

    time_.unscaledDeltaTime = dt;
    // A dt of 0.02 at a scale of 0.5 gives 0.01. The unscaled values run on even while time is
    // held.
    time_.deltaTime = held ? 0.f : dt * time_.timeScale;
    time_.time += time_.deltaTime;
    time_.unscaledTime += dt;
    ++time_.frameCount;
    if (platform_.http) platform_.http->Poll();

    // The only place where the walked lists grow. A component added in mid-frame therefore gets
    // its Start and first Update in the next frame at the earliest, and the loops below can fix
    // their count up front.
    if (componentsDirty_) {
        for (Component* c : newComponents_) {
            components_.push_back(c);
            unstarted_.push_back(c);
        }
        newComponents_.clear();
        componentsDirty_ = false;
    }

    phase_ = FramePhase::Input;
    // Taps are tested against where controls stand now, including those made or moved since the
    // last layout.
    UpdateLayout();
    ui_->Handle(*this);
    if (ModalLayer* m = modal_.get()) {
        // Copied: a handler may close the layer and destroy it.
        std::function<void()> act = modalKeys_.backDown    ? m->onBack
                                    : modalKeys_.enterDown ? m->onEnter
                                                           : nullptr;
        if (act) act();
    }

    phase_ = FramePhase::Start;
    // Components that are disabled, unwoken or inactive are packed to the front and tried again
    // next frame; those about to be destroyed are dropped.
    size_t keep = 0;
    for (size_t i = 0; i < unstarted_.size(); ++i) {
        Component* c = unstarted_[i];
        Object* o = c->owner_;
        if (o->pendingDestroy_) continue;
        if (c->enabled_ && c->awoken_ && o->activeInHierarchy_) {
            c->started_ = true;
            c->Start();
        } else {
            unstarted_[keep++] = c;
        }
    }
    unstarted_.resize(keep);

    phase_ = FramePhase::Update;
    for (size_t i = 0, n = components_.size(); i < n; ++i) {
        Component* c = components_[i];
        // Tested at each turn, as an earlier Update in the same pass may have disabled, hidden or
        // destroyed this one.
        if (c->started_ && c->enabled_ && c->owner_->activeInHierarchy_ &&
            !c->owner_->pendingDestroy_)
            c->Update();
    }

    phase_ = FramePhase::Routines;
    RunRoutines(false);

    phase_ = FramePhase::LateUpdate;
    for (size_t i = 0, n = components_.size(); i < n; ++i) {
        Component* c = components_[i];
        if (c->started_ && c->enabled_ && c->owner_->activeInHierarchy_ &&
            !c->owner_->pendingDestroy_)
            c->LateUpdate();
    }
    // A second layout, so what scripts and routines changed in this frame is drawn in this frame.
    UpdateLayout();
    // Sound runs on real time and does not stop when the game's time is held.
    if (platform_.audio) platform_.audio->Tick(dt);

    phase_ = FramePhase::Draw;
    BuildDrawList();
    gui_.frame().clear();
    for (size_t i = 0, n = components_.size(); i < n; ++i) {
        Component* c = components_[i];
        if (c->started_ && c->enabled_ && c->owner_->activeInHierarchy_ &&
            !c->owner_->pendingDestroy_)
            c->OnGUI();
    }
    // A swap hands over this frame's items without copying, and the old buffer returns to be
    // cleared and filled next time.
    drawList_.gui.swap(gui_.frame());
    if (platform_.renderer) platform_.renderer->Render(drawList_);

    phase_ = FramePhase::EndOfFrame;
    RunRoutines(true);

    phase_ = FramePhase::Cleanup;
    FlushDestroyed();
    if (!pendingScene_.empty()) {
        std::string name = std::move(pendingScene_);
        // Emptied before the build, so a LoadScene called by the builder or an Awake is kept for
        // the end of the next frame.
        pendingScene_.clear();
        BuildScene(name);
    }
    phase_ = FramePhase::Idle;
}

void Engine::SendApplicationPause(bool paused) {
    for (size_t i = 0, n = components_.size(); i < n; ++i) {
        Component* c = components_[i];
        // Unlike Update, this does not look at enabled_: a disabled component that has started is
        // told as well.
        if (c->started_ && c->owner_->activeInHierarchy_ && !c->owner_->pendingDestroy_)
            c->OnApplicationPause(paused);
    }
}

bool Engine::quitRequested() const {
    return platform_.app && platform_.app->quitRequested();
}

// ---- layout and drawing -------------------------------------------------------

void Engine::UpdateLayout() {
    // Parents are laid out before their children. A canvas on a child object is passed over below,
    // since its root is what starts a walk.
    std::function<void(Object*)> walk = [&](Object* o) {
        if (!o->activeInHierarchy_ || o->pendingDestroy_) return;
        if (auto* rt = o->GetComponent<RectTransform>()) rt->Layout();
        for (Object* ch : o->children_) walk(ch);
    };
    for (size_t i = 0; i < canvases_.size(); ++i) {
        Canvas* canvas = canvases_[i];
        Object* r = canvas->owner_;
        if (r->parent_ || !r->activeInHierarchy_ || r->pendingDestroy_ || !canvas->enabled_)
            continue;
        canvas->Fit();
        walk(r);
    }
}

namespace {
Rect Intersect(Rect a, Rect b) {
    float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    float x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    // Rectangles that do not meet give a size of 0, never a negative one: spans 0 to 10 and 20 to
    // 25 give x 20 and width 0.
    return {x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0)};
}

// An item of this kind drawn through this world transform (an Object's
// affine, whose type only the engine's friends may name).
template <class Affine>
DrawItem PlacedItem(DrawItem::Kind kind, const Affine& m) {
    DrawItem it;
    it.kind = kind;
    it.a = m.a;
    it.b = m.b;
    it.c = m.c;
    it.d = m.d;
    it.tx = m.tx;
    it.ty = m.ty;
    return it;
}
}  // namespace

// Adds an object's items before those of its children, so children are drawn over their parent.
// The clip is passed by value and ends with the subtree that set it.
void Engine::CollectUi(Object* o, std::vector<DrawItem>& out, bool clip, Rect clipRect) {
    if (!o->activeInHierarchy_ || o->pendingDestroy_) return;
    auto* rt = o->GetComponent<RectTransform>();
    if (rt) {
        Object::Affine m = o->WorldMatrix();
        auto base = [&](DrawItem::Kind k) {
            DrawItem it = PlacedItem(k, m);
            it.local = rt->rect();
            it.clip = clip;
            it.clipRect = clipRect;
            return it;
        };
        // A held button shows a darker face.
        const Button* held = nullptr;
        for (auto& c : o->components_)
            if (auto* b = dynamic_cast<const Button*>(c.get()); b && b->enabled_ && b->pressed())
                held = b;
        for (auto& c : o->components_) {
            if (!c->enabled_) continue;
            if (auto* img = dynamic_cast<Image*>(c.get())) {
                DrawItem it = base(DrawItem::Kind::Image);
                it.sprite = img->sprite;
                it.color = img->color;
                // Channels are multiplied, so a red of 0.5 under a tint of 0.8 becomes 0.4. Labels
                // on the same object keep their colour.
                if (held)
                    it.color = {it.color.r * held->pressedTint.r, it.color.g * held->pressedTint.g,
                                it.color.b * held->pressedTint.b, it.color.a * held->pressedTint.a};
                it.image = img;
                out.push_back(it);
            } else if (auto* lab = dynamic_cast<Label*>(c.get())) {
                DrawItem it = base(DrawItem::Kind::Text);
                it.color = lab->color;
                it.label = lab;
                out.push_back(it);
            }
        }
    }
    // Tested after the object's own items are out, so a scroll area clips only its children;
    // nested areas clip to their common part.
    if (rt && o->GetComponent<ScrollRect>()) {
        Rect r = ScreenRectOf(*rt);
        clipRect = clip ? Intersect(clipRect, r) : r;
        clip = true;
    }
    for (Object* ch : o->children_) CollectUi(ch, out, clip, clipRect);
}

void Engine::BuildDrawList() {
    drawList_.Clear();
    if (Camera* cam = mainCamera()) {
        drawList_.clearColor = cam->backgroundColor;
        Vec3 p = cam->gameObject().position();
        drawList_.cameraX = p.x;
        drawList_.cameraY = p.y;
        drawList_.orthographicSize = cam->orthographicSize;
    }
    auto& sprites = sortScratch_;  // kept between frames: a steady frame allocates nothing
    sprites.clear();
    for (size_t i = 0; i < renderers_.size(); ++i) {
        SpriteRenderer* sr = renderers_[i];
        const Object* o = sr->owner_;
        if (sr->enabled_ && sr->sprite && o->activeInHierarchy_ && !o->pendingDestroy_)
            sprites.emplace_back(sr, i);
    }
    // Ties keep the order of creation. std::sort, unlike stable_sort, needs no buffer.
    std::sort(sprites.begin(), sprites.end(), [](auto& x, auto& y) {
        if (x.first->sortingLayer != y.first->sortingLayer)
            return x.first->sortingLayer < y.first->sortingLayer;
        if (x.first->sortingOrder != y.first->sortingOrder)
            return x.first->sortingOrder < y.first->sortingOrder;
        return x.second < y.second;
    });
    // Sprites wholly outside the view are not handed to the renderer.
    const bool cull = platform_.renderer != nullptr;
    const Rect view =
        cull ? ViewRect(drawList_.cameraX, drawList_.cameraY, drawList_.orthographicSize,
                        platform_.renderer->width(), platform_.renderer->height())
             : Rect{};
    for (auto& [sr, index] : sprites) {
        DrawItem it = PlacedItem(DrawItem::Kind::Sprite, sr->owner_->WorldMatrix());
        // The local rectangle has the pivot at 0, so negating these terms mirrors the sprite about
        // its pivot and leaves its position alone.
        if (sr->flipX) {
            it.a = -it.a;
            it.b = -it.b;
        }
        if (sr->flipY) {
            it.c = -it.c;
            it.d = -it.d;
        }
        const Sprite* s = sr->sprite;
        // A size of 2 by 1 with the pivot at 0.5, 0.5 gives a rectangle from -1, -0.5.
        it.local = {-s->pivot.x * s->size.x, -s->pivot.y * s->size.y, s->size.x, s->size.y};
        it.sprite = s;
        it.color = sr->color;
        it.snap = sr->pixelSnap;
        if (cull && !Touches(WorldBounds(it), view)) continue;
        drawList_.world.push_back(it);
    }
    auto& canvases = canvasScratch_;
    canvases.clear();
    for (size_t i = 0; i < canvases_.size(); ++i) {
        Canvas* c = canvases_[i];
        Object* r = c->owner_;
        if (!r->parent_ && r->activeInHierarchy_ && !r->pendingDestroy_ && c->enabled_)
            canvases.emplace_back(c, i);
    }
    std::sort(canvases.begin(), canvases.end(), [](auto& x, auto& y) {
        if (x.first->sortingOrder != y.first->sortingOrder)
            return x.first->sortingOrder < y.first->sortingOrder;
        return x.second < y.second;
    });
    // Lower orders are added first, so higher ones are drawn over them; each canvas starts
    // unclipped.
    for (auto& [c, index] : canvases) CollectUi(c->owner_, drawList_.ui, false, Rect{});
}

// ---- components ---------------------------------------------------------------

void Component::StartCoroutine(Routine r) {
    // The routine is bound to this component's object, not to its enabled state: it goes on when
    // the component is disabled and ends when the object is destroyed.
    engine().StartRoutine(this, std::move(r));
}
float Component::deltaTime() const {
    return engine().time().deltaTime;
}
float Component::unscaledDeltaTime() const {
    return engine().time().unscaledDeltaTime;
}
Random& Component::random() const {
    return engine().random();
}

}  // namespace engine

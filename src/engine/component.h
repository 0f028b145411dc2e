#pragma once
// Components and their hooks.
//
// Hooks, in the order the engine calls them within one frame (Engine::Step;
// FramePhase in frame_phase.h names each step):
//   0. A modal layer that is up (engine/ui.h) takes the frame's keys, and
//      stops scaled time if it holds the game's time.
//   1. UI events: taps on buttons, scroll drags, text typed into fields; then
//      the modal layer's Escape or Enter.
//   2. Start: once per component, before its first Update, when it is enabled
//      and its object is active in the hierarchy. A component added, cloned or
//      activated during a frame starts in the next one.
//   3. Update: every enabled, started component of an active object.
//   4. Routines waiting for the next frame or for a finished operation.
//   5. LateUpdate (engine components: animation, UI layout).
//   6. Rendering of the scene, then the GUI pass (OnGUI) and presentation.
//   7. Routines waiting for the end of the frame.
//   8. Destruction of objects destroyed during the frame (OnDestroy), then a
//      requested scene load.
// Awake ("on creation") runs when the component is added or cloned, once its
// object is active; scene builders' components wake after the whole scene is
// built, so designer-set fields are in place. OnApplicationPause runs between
// frames, when the platform reports the application going to the background
// (true) or back (false).
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/object.h"
#include "engine/pool.h"
#include "engine/routine.h"

namespace engine {

class Random;
struct FrameTime;

class Component {
  public:
    Component() = default;
    Component(const Component& o) : enabled_(o.enabled_) {}
    Component& operator=(const Component&) = delete;
    virtual ~Component() = default;

    // Birds, effects and popups come and go all play long: their components
    // reuse the storage of those destroyed before them.
    static void* operator new(std::size_t n) { return pool::Allocate(n); }
    static void operator delete(void* p, std::size_t n) noexcept { pool::Release(p, n); }

    Object& gameObject() const { return *owner_; }
    Object* owner() const { return owner_; }
    Engine& engine() const { return owner_->engine(); }
    bool enabled() const { return enabled_; }
    void setEnabled(bool e) { enabled_ = e; }
    bool started() const { return started_; }

    virtual void Awake() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnGUI() {}
    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnDestroy() {}

    // Runs the routine at once up to its first wait; the frame loop resumes it.
    void StartCoroutine(Routine r);

    // Delivers a named message if this component declared it with this kind of
    // argument. Returns false when it did not declare the name at all; sets
    // kindMismatch when it did, with another kind of argument.
    virtual bool ReceiveMessage(std::string_view name, const MessageArg& arg,
                                bool& kindMismatch) = 0;
    virtual std::unique_ptr<Component> CloneComponent() const = 0;
    // The bytes a copy takes, so storage for clones can be set aside ahead.
    virtual std::size_t StorageSize() const = 0;

    // Engine components hook in here to register with their subsystem.
    virtual void OnAttach() {}
    virtual void OnDetach() {}
    // A direct write to the owner's local position (see Object::SetPositionListener).
    virtual void OnLocalPositionWritten() {}

    // Conveniences for game code.
    float deltaTime() const;
    float unscaledDeltaTime() const;
    Random& random() const;

  private:
    friend class Engine;
    friend class Object;
    Object* owner_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
};

// The table of named messages one component class accepts.
template <class D>
class MessageTable {
  public:
    using Handler = std::function<void(D&, const MessageArg&)>;
    struct Entry {
        int kind;  // index into MessageArg
        Handler handler;
    };

    template <class R>
    void Accept(std::string name, R (D::*fn)()) {
        entries_.emplace(std::move(name), Entry{0, [fn](D& d, const MessageArg&) { (d.*fn)(); }});
    }
    template <class R>
    void Accept(std::string name, R (D::*fn)(Vec3)) {
        entries_.emplace(std::move(name),
                         Entry{1, [fn](D& d, const MessageArg& a) { (d.*fn)(std::get<Vec3>(a)); }});
    }
    template <class R>
    void Accept(std::string name, R (D::*fn)(const std::string&)) {
        entries_.emplace(std::move(name), Entry{2, [fn](D& d, const MessageArg& a) {
                                                    (d.*fn)(std::get<std::string>(a));
                                                }});
    }

    bool Dispatch(D& d, std::string_view name, const MessageArg& arg, bool& kindMismatch) const {
        auto [first, last] = entries_.equal_range(std::string(name));
        if (first == last) return false;
        for (auto it = first; it != last; ++it) {
            if (it->second.kind == static_cast<int>(arg.index())) {
                it->second.handler(d, arg);
                return true;
            }
        }
        kindMismatch = true;
        return true;
    }

  private:
    std::multimap<std::string, Entry, std::less<>> entries_;
};

// Base for every concrete component: copying for clones, and the message table
// built from the class's static DeclareMessages(MessageTable<D>&), if it has one.
template <class D>
class Behaviour : public Component {
  public:
    bool ReceiveMessage(std::string_view name, const MessageArg& arg, bool& kindMismatch) override {
        return Table().Dispatch(static_cast<D&>(*this), name, arg, kindMismatch);
    }
    std::unique_ptr<Component> CloneComponent() const override {
        return std::make_unique<D>(static_cast<const D&>(*this));
    }
    std::size_t StorageSize() const override { return sizeof(D); }

  private:
    static const MessageTable<D>& Table() {
        static const MessageTable<D> table = [] {
            MessageTable<D> t;
            if constexpr (requires { D::DeclareMessages(t); }) D::DeclareMessages(t);
            return t;
        }();
        return table;
    }
};

}  // namespace engine

#pragma once
// Ref<T>: a reference to a scene object or a component that can be tested for
// "gone". It never dangles: the target's life block outlives it, and once the
// object is destroyed get() returns null.
//
// Refs are also how designer-set references survive cloning: while a template
// tree is being copied, every Ref copied into the new components that points
// inside the template is remapped to the matching part of the clone.
#include <cassert>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine {

class Object;
class Component;

struct Life {
    bool alive = true;
};

namespace detail {
// Kept by the engine from one clone to the next, so cloning reuses its buffers.
struct CloneContext {
    std::vector<std::pair<const void*, void*>>
        map;  // template Object*/Component* -> clone's, sorted by key
    std::vector<std::function<void()>> fixups;
    void Clear() {
        map.clear();
        fixups.clear();
    }
    void Sort();
    void** Find(const void* key);  // null when key is not part of the template
};
CloneContext*& CurrentClone();
std::shared_ptr<Life> LifeOf(const Object* o);
std::shared_ptr<Life> LifeOf(const Component* c);
}  // namespace detail

// T may be an incomplete type wherever a Ref is only copied or read (a
// component may hold a Ref to a class it only forward-declares); it must be
// complete where a Ref is made from a T*.
template <class T>
class Ref {
  public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) : p_(p) {
        if (!p_) return;
        if constexpr (std::is_base_of_v<Component, T>) {
            key_ = static_cast<Component*>(p_);
            isComponent_ = true;
            life_ = detail::LifeOf(static_cast<const Component*>(key_));
        } else {
            key_ = static_cast<Object*>(p_);
            life_ = detail::LifeOf(static_cast<const Object*>(key_));
        }
        cast_ = &CastFromKey;
    }
    Ref(const Ref& o)
        : p_(o.p_), life_(o.life_), key_(o.key_), cast_(o.cast_), isComponent_(o.isComponent_) {
        RegisterCloneFixup();
    }
    Ref(Ref&& o) noexcept = default;
    Ref& operator=(const Ref& o) = default;
    Ref& operator=(Ref&& o) noexcept = default;
    Ref& operator=(T* p) { return *this = Ref(p); }

    T* get() const { return life_ && life_->alive ? p_ : nullptr; }
    T* operator->() const {
        T* p = get();
        assert(p && "designer-set reference is missing or gone");
        return p;
    }
    T& operator*() const { return *operator->(); }
    explicit operator bool() const { return get() != nullptr; }
    bool gone() const { return get() == nullptr; }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(const T* o) const { return get() == o; }

  private:
    static T* CastFromKey(void* key) {
        if constexpr (std::is_base_of_v<Component, T>)
            return static_cast<T*>(static_cast<Component*>(key));
        else
            return static_cast<T*>(static_cast<Object*>(key));
    }
    void RegisterCloneFixup() {
        detail::CloneContext* ctx = detail::CurrentClone();
        if (!ctx || !key_ || !ctx->Find(key_)) return;
        ctx->fixups.push_back([this, ctx] {
            void* n = *ctx->Find(key_);
            key_ = n;
            p_ = cast_(n);
            life_ = isComponent_ ? detail::LifeOf(static_cast<const Component*>(n))
                                 : detail::LifeOf(static_cast<const Object*>(n));
        });
    }

    T* p_ = nullptr;
    std::shared_ptr<Life> life_;
    const void* key_ = nullptr;  // the target as an Object* or Component*
    T* (*cast_)(void*) = nullptr;
    bool isComponent_ = false;
};

}  // namespace engine

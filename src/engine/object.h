#pragma once
// A scene object: name, tag, active flag, parent and children, a transform
// (local position, rotation about z in degrees, local scale) and components.
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/math.h"
#include "engine/pool.h"
#include "engine/ref.h"

namespace engine {

class Engine;
class Component;

// The one argument a named message may carry: nothing, a point or a text.
using MessageArg = std::variant<std::monostate, Vec3, std::string>;

class Object {
  public:
    Object(Engine& engine, std::string name);
    ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    Engine& engine() const { return *engine_; }
    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }
    const std::string& tag() const { return tag_; }
    void setTag(std::string t) { tag_ = std::move(t); }
    bool CompareTag(std::string_view t) const { return tag_ == t; }

    // Activity. An inactive object, or one under an inactive parent, gets no hooks.
    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool active);

    // Hierarchy.
    Object* parent() const { return parent_; }
    const std::vector<Object*>& children() const { return children_; }
    void SetParent(Object* parent, bool worldPositionStays = true);
    Object* FindChild(std::string_view name) const;  // direct child by name
    bool IsChildOf(const Object* ancestor) const;

    // Transform, local.
    Vec3 localPosition() const { return localPosition_; }
    void setLocalPosition(Vec3 p);
    float localRotation() const { return localRotation_; }  // degrees about z
    void setLocalRotation(float deg) { localRotation_ = deg; }
    Vec3 localScale() const { return localScale_; }
    void setLocalScale(Vec3 s) { localScale_ = s; }

    // Transform, world (through the parent chain).
    Vec3 position() const;
    void setPosition(Vec3 p);
    float rotation() const;  // degrees about z
    void setRotation(float deg);
    Vec3 lossyScale() const;
    Vec3 TransformPoint(Vec3 local) const;
    Vec3 InverseTransformPoint(Vec3 world) const;
    Vec2 right() const;  // the local x axis in world space, unit length
    void Translate(Vec3 worldDelta) { setPosition(position() + worldDelta); }
    void Rotate(float deg) { localRotation_ += deg; }

    // Components.
    template <class T, class... Args>
    T* AddComponent(Args&&... args);
    template <class T>
    T* GetComponent() const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // Named messages. A component receives a message only if it declared it with
    // the same kind of argument; an unclaimed message is an error line.
    void SendMessage(std::string_view name, MessageArg arg = {});

    const std::shared_ptr<Life>& life() const { return life_; }
    bool pendingDestroy() const { return pendingDestroy_; }
    bool kept() const;  // kept across scene loads (itself or a root that is)
    bool isTemplate() const;

    // Called by a RectTransform that wants to hear of direct position writes.
    void SetPositionListener(Component* c) { positionListener_ = c; }

  private:
    friend class Engine;
    struct Affine {
        float a = 1, b = 0, c = 0, d = 1, tx = 0,
              ty = 0;  // x' = a x + c y + tx; y' = b x + d y + ty
        float tz = 0, sz = 1;
        Vec3 Apply(Vec3 p) const {
            return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty, sz * p.z + tz};
        }
    };
    Affine LocalMatrix() const;
    Affine WorldMatrix() const;
    void RefreshActiveInHierarchy();
    void AttachComponent(std::unique_ptr<Component> c);
    // A destroyed object taken back as a new one: every field as a fresh object
    // has it, a new life (references to the old one stay gone), and only the
    // buffers of its name, tag and lists kept.
    void Reincarnate(std::string_view name);

    Engine* engine_;
    std::string name_;
    std::string tag_ = "Untagged";
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool pendingDestroy_ = false;
    bool keep_ = false;
    Object* parent_ = nullptr;
    std::vector<Object*> children_;
    Vec3 localPosition_;
    float localRotation_ = 0;
    Vec3 localScale_{1, 1, 1};
    std::vector<std::unique_ptr<Component>> components_;
    std::shared_ptr<Life> life_ = std::allocate_shared<Life>(pool::Allocator<Life>{});
    Component* positionListener_ = nullptr;
    long long id_ = 0;  // creation order
};

}  // namespace engine

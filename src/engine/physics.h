#pragma once
// The 2D overlap query: every circle or box collider that overlaps a circle.
#include <vector>

#include "engine/component.h"

namespace engine {

class Collider2D : public Component {
  public:
    Vec2 offset;
    void OnAttach() override;
    void OnDetach() override;
    // Does the collider, as placed in the world now, overlap the circle?
    virtual bool OverlapsCircle(Vec2 centre, float radius) const = 0;
};

class CircleCollider2D : public Collider2D {
  public:
    float radius = 0.5f;  // scaled by the object's largest scale axis
    bool OverlapsCircle(Vec2 centre, float r) const override;
    bool ReceiveMessage(std::string_view, const MessageArg&, bool&) override { return false; }
    std::unique_ptr<Component> CloneComponent() const override {
        return std::make_unique<CircleCollider2D>(*this);
    }
    std::size_t StorageSize() const override { return sizeof(CircleCollider2D); }
};

class BoxCollider2D : public Collider2D {
  public:
    Vec2 size{1, 1};  // in the object's local space: rotated and scaled with it
    bool OverlapsCircle(Vec2 centre, float r) const override;
    bool ReceiveMessage(std::string_view, const MessageArg&, bool&) override { return false; }
    std::unique_ptr<Component> CloneComponent() const override {
        return std::make_unique<BoxCollider2D>(*this);
    }
    std::size_t StorageSize() const override { return sizeof(BoxCollider2D); }
};

class Physics2D {
  public:
    // Enabled colliders of active objects, in the order they were created.
    std::vector<Collider2D*> OverlapCircleAll(Vec2 centre, float radius) const;
    // The same into a buffer the caller keeps (cleared first): a steady frame
    // that queries reuses its storage. Returns the number found.
    size_t OverlapCircle(Vec2 centre, float radius, std::vector<Collider2D*>& results) const;
    void Register(Collider2D* c);
    void Unregister(Collider2D* c);
    size_t count() const { return colliders_.size(); }

  private:
    std::vector<Collider2D*> colliders_;
};

}  // namespace engine

/*
 * Attached colliders sit in one flat list of raw pointers and leave it on detach. A query walks
 * that list, drops colliders that are disabled, inactive or awaiting destruction, and asks each
 * remaining one for its own shape test. World placement is read from the object at query time, so
 * moving an object needs no update here.
 */
#include "engine/physics.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"

namespace engine {

void Collider2D::OnAttach() {
    engine().physics().Register(this);
}
void Collider2D::OnDetach() {
    engine().physics().Unregister(this);
}

void Physics2D::Register(Collider2D* c) {
    colliders_.push_back(c);
}

void Physics2D::Unregister(Collider2D* c) {
    // Removal keeps the order of the rest, so hits still come out in registration order.
    colliders_.erase(std::remove(colliders_.begin(), colliders_.end(), c), colliders_.end());
}

std::vector<Collider2D*> Physics2D::OverlapCircleAll(Vec2 centre, float radius) const {
    std::vector<Collider2D*> hits;
    OverlapCircle(centre, radius, hits);
    return hits;
}

size_t Physics2D::OverlapCircle(Vec2 centre, float radius, std::vector<Collider2D*>& hits) const {
    hits.clear();
    for (Collider2D* c : colliders_) {
        const Object& o = c->gameObject();
        if (!c->enabled() || !o.activeInHierarchy() || o.pendingDestroy()) continue;
        if (c->OverlapsCircle(centre, radius)) hits.push_back(c);
    }
    return hits.size();
}

bool CircleCollider2D::OverlapsCircle(Vec2 centre, float r) const {
    Vec3 s = gameObject().lossyScale();
    // Absolute values keep a mirrored object's radius positive: 0.5 under scale (2, -3) gives 1.5.
    float scaled = radius * std::max(std::fabs(s.x), std::fabs(s.y));
    Vec2 p = gameObject().TransformPoint({offset.x, offset.y, 0}).xy();
    float reach = scaled + r;
    return (p - centre).SqrLength() <= reach * reach;
}

bool BoxCollider2D::OverlapsCircle(Vec2 centre, float r) const {
    // Nearest point of the box to the circle's centre, found in the box's own
    // space and measured back in the world.
    Vec3 local = gameObject().InverseTransformPoint({centre.x, centre.y, 0});
    Vec2 half = size * 0.5f;
    // A centre inside the box is its own nearest point, so it hits.
    Vec2 nearest{Clamp(local.x, offset.x - half.x, offset.x + half.x),
                 Clamp(local.y, offset.y - half.y, offset.y + half.y)};
    Vec2 w = gameObject().TransformPoint({nearest.x, nearest.y, 0}).xy();
    return (w - centre).SqrLength() <= r * r;
}

}  // namespace engine

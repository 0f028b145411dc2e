#include "effects/Background.h"

#include <algorithm>

#include "effects/Cloud.h"

using engine::Object;
using engine::Vec3;

namespace {

// Each tile overlaps the previous one a little, so no seam shows between them.
constexpr float kTileOverlap = 0.015f;
constexpr int kStartTiles = 11;

}  // namespace

void BackgroundItems::Awake() {
    // A copy of the game's generator, moved on, without a draw from the game's own.
    rowRandom_ = random();
    rowRandom_.Seed(rowRandom_.NextU64() ^ 0x7265e5u);
    if (!startPosition || itemsToClone.empty()) return;
    // Steps that never move the marker right would never reach the end of the row.
    while (PlaceNext(random()) && startPosition->position().x < boundX) {
    }
}

bool BackgroundItems::PlaceNext(engine::Random& rng) {
    Object& marker = *startPosition;
    Vec3 p = marker.position();
    p.x += rng.Range(minStep, maxStep);
    marker.setPosition(p);
    const auto& tpl = itemsToClone[rng.Range(0, static_cast<int>(itemsToClone.size()))];
    if (tpl) {
        Object* item = engine().Clone(*tpl, marker.position(), 0.f);
        item->SetParent(&gameObject(), true);
        if (&rng == &rowRandom_)
            if (auto* tree = item->GetComponent<Tree>()) tree->rng = &rowRandom_;
        placed_.push_back(item);
    }
    return std::max(minStep, maxStep) > 0;
}

void BackgroundItems::Update() {
    if (!camera || !startPosition || itemsToClone.empty()) return;
    const auto view = camera->InnerBounds(0, 0, 0);
    // One item a frame: a jump of the camera is caught up within a few frames.
    if (startPosition->position().x < view.right + aheadDistance && PlaceNext(rowRandom_)) {
        std::erase_if(placed_, [&](engine::Ref<Object>& item) {
            if (!item) return true;
            if (item->position().x >= view.left - behindDistance) return false;
            engine().Destroy(item.get());
            return true;
        });
    }
}

void BackgroundParallax::Start() {
    startPosition = gameObject().position();
    if (camera) startPositionCamera = camera->gameObject().position();
}

void BackgroundParallax::Update() {
    if (!camera) return;
    const Vec3 moved = camera->gameObject().position() - startPositionCamera;
    gameObject().setPosition(startPosition + moved * moveSpeed);
}

void BackgroundRepeat::Start() {
    if (!item) return;
    lastLocalPosition = item->gameObject().localPosition();
    lastPosition = item->gameObject().position();
    for (int i = 0; i < kStartTiles; ++i) AddItem();
}

void BackgroundRepeat::AddItem() {
    if (!item) return;
    const float step = item->bounds().w - kTileOverlap;
    // A tile no wider than the overlap would pile up in place (or walk left) one
    // copy per frame without ever covering the view.
    if (step <= 0) return;
    lastLocalPosition.x += step;
    Object* tile = engine().Clone(item->gameObject(), Vec3{}, 0.f);
    tile->SetParent(&gameObject(), true);
    tile->setLocalPosition(lastLocalPosition);
    lastPosition = tile->position();
    if (auto* d = tile->GetComponent<DestroyAfterCamera>()) d->setEnabled(true);
}

void BackgroundRepeat::Update() {
    if (!camera) return;
    if (lastPosition.x < camera->InnerBounds(0, 0, 0).right + 2) AddItem();
}

void Tree::Start() {
    engine::Random& r = rng ? *rng : random();
    if (r.Range(0.f, 1.f) > 0.5f) gameObject().setLocalScale({-1, 1, 1});
    for (const auto& point : positions) {
        if (!(r.Range(0.f, 1.f) > 0.1f)) continue;
        if (Leafs.empty() || !point) continue;
        const auto& leaf = Leafs[r.Range(0, static_cast<int>(Leafs.size()))];
        if (leaf) engine().Clone(*leaf, point->position(), 0.f, &gameObject());
    }
}

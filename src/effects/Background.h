#pragma once
// The scrolling landscape: tiles repeated ahead of the camera, layers that
// follow the camera by a fraction, scattered scenery and trees with leaves.
#include <vector>

#include "engine/engine.h"

// Fills a row up to boundX at once; with a camera, the row goes on ahead of
// the view for as long as the camera moves, and items far behind it go.
class BackgroundItems : public engine::Behaviour<BackgroundItems> {
  public:
    std::vector<engine::Ref<engine::Object>> itemsToClone;
    engine::Ref<engine::Object> startPosition;
    float minStep = 0.5f;
    float maxStep = 6;
    float boundX = 20;
    engine::Ref<engine::Camera> camera;
    float aheadDistance = 12;   // beyond the view's right edge
    float behindDistance = 30;  // beyond its left edge, an item goes
    void Awake() override;
    void Update() override;

  private:
    bool PlaceNext(engine::Random& rng);
    std::vector<engine::Ref<engine::Object>> placed_;
    // The row's own draws, so a longer play does not shift the birds' sequence.
    engine::Random rowRandom_;
};

class BackgroundParallax : public engine::Behaviour<BackgroundParallax> {
  public:
    engine::Ref<engine::Camera> camera;
    float moveSpeed = 0;
    engine::Vec3 startPositionCamera;
    engine::Vec3 startPosition;
    void Start() override;
    void Update() override;
};

class BackgroundRepeat : public engine::Behaviour<BackgroundRepeat> {
  public:
    engine::Ref<engine::SpriteRenderer> item;
    engine::Ref<engine::SpriteRenderer> clone;
    engine::Vec3 lastPosition;
    engine::Vec3 lastLocalPosition;
    engine::Ref<engine::Camera> camera;
    void Start() override;
    void Update() override;
    void AddItem();
};

class Tree : public engine::Behaviour<Tree> {
  public:
    std::vector<engine::Ref<engine::Object>> Leafs;
    std::vector<engine::Ref<engine::Object>> positions;
    engine::Random* rng = nullptr;  // the game's generator unless its row gives one
    void Start() override;
};

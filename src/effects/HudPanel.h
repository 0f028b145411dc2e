#pragma once
// Panel show/hide animation: scale and colour between a hidden and a shown
// look; a hidden panel's object is made inactive when the animation ends.
#include "engine/engine.h"

class HudPanel : public engine::Behaviour<HudPanel> {
  public:
    engine::Vec3 showScale{1, 1, 1};
    engine::Vec3 hideScale{2, 2, 2};
    engine::Color showColor{1, 1, 1, 0};
    engine::Color hideColor{1, 1, 1, 0};
    float hideTime = 0.4f;
    float showTime = 0.4f;
    bool showStart = false;
    bool hideStart = false;

    void Start() override;
    void Update() override;
    void Show();
    void Hide();

  private:
    engine::Ref<engine::Image> image;
    float timer = 0;
};

// Makes a UI image pulse by animating its alpha.
class BlinkImage : public engine::Behaviour<BlinkImage> {
  public:
    void Start() override;
    void Update() override;

  private:
    engine::Ref<engine::Image> img;
    float timer = 0;
};

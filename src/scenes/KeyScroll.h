#pragma once
// Page Up and Page Down scroll a vertical scroll view by most of its height,
// so a long list reads without a mouse.
#include "engine/engine.h"

class KeyScroll : public engine::Behaviour<KeyScroll> {
  public:
    engine::Ref<engine::ScrollRect> scroll;
    float pageShare = 0.8f;  // of the view's height per key

    void Update() override;
};

#pragma once
// How the game meets windows of every shape: the play keeps its landscape
// view on a screen narrower than the one it was drawn for, and a window held
// upright gets a card asking to turn it.
#include "engine/engine.h"

// On the play's camera. The landscape, the dog's road and the birds' flight
// area were laid out for a 16:9 view; a narrower screen would cut their
// sides. There the camera shows the same width and the extra height goes to
// the sky: the ground stays at the bottom edge, and nothing changes on a
// screen as wide as 16:9 or wider.
class PlayView : public engine::Behaviour<PlayView> {
  public:
    engine::Ref<engine::Camera> camera;
    float designAspect = 16.f / 9.f;

    void Start() override;
    void LateUpdate() override;
    // The camera's orthographic size for a screen of this aspect.
    static float OrthoFor(float baseOrtho, float designAspect, float aspect);

  private:
    void Apply();
    float baseOrtho_ = 0;
    float raised_ = 0;  // how far the camera is lifted now
};

// Over every scene: the card shows while the window is narrower than 5:4 and
// stops every tap from reaching the scene under it. The play pauses itself
// while the card is needed (GM_Game asks NeededNow), so that no time runs
// while the player turns the phone.
class TurnScreenCard : public engine::Behaviour<TurnScreenCard> {
  public:
    // 5:4 desktop monitors (1280x1024) are still landscape and lay out like
    // 4:3 with a taller sky; only a squarer or upright window is turned.
    static constexpr float kMinAspect = 5.f / 4.f;
    engine::Ref<engine::Object> card;

    void Start() override;
    void Update() override;
    // Whether a screen of this many pixels needs the card.
    static bool Needed(int width, int height);
    // Whether the card is needed on the engine's screen now (never without
    // a renderer: a headless run has no window to turn).
    static bool NeededNow(engine::Engine& e);
    bool up() const { return card && card->activeSelf(); }

  private:
    void Refresh();
};

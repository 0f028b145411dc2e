#pragma once
// The companion: walks in and releases the birds, walks on at each new wave,
// shows its catch after a won wave, laughs when the play is lost or over and
// ends the play three seconds later.
#include "engine/engine.h"

class GM_Game;
class SoundsManager;

class Dog : public engine::Behaviour<Dog> {
  public:
    // Half the dog's width and a little room: how far inside the view's sides it pops up.
    static constexpr float kPopUpInset = 1.5f;
    enum class AnimationStatus {
        NONE = 0,
        MOVE_1 = 1,
        MOVE_2 = 2,
        IDLE_1 = 3,
        IDLE_2 = 4,
        ATACK = 5,
        ATACK_W8 = 6,
        MOVE_BACK = 7,
        ATACK_BACK = 8,
        HAHA = 9
    };

    // Designer-set.
    engine::Ref<engine::Animator> anim;
    engine::Ref<GM_Game> gm;
    engine::Ref<SoundsManager> sm;

    void Start() override;
    void Update() override;
    void SetPause(bool p);
    void SetStart();
    void Move();
    void EndWave();
    void GameOver();
    void Hit();
    static void DeclareMessages(engine::MessageTable<Dog>& m);

    AnimationStatus state() const { return status; }
    float time() const { return timer; }

  private:
    void RefreshAnimation();

    bool move = false;
    bool atack = false;
    bool bird1 = false;
    bool bird2 = false;
    bool hit = false;
    bool haha = false;
    bool isPaused = false;
    AnimationStatus status = AnimationStatus::NONE;
    float timer = 0;
};

/*
 * Runs the dog as a state machine that also times the play. SetStart, called by BirdsManager,
 * begins a walk-in that ends by starting the birds and allowing shots; Move begins the shorter
 * walk before later waves, and GameOver the laugh that ends in SetGameOver. Each of these sets
 * status, resets the timer and changes flags, which reach the animator only through
 * RefreshAnimation.
 */
#include "gameplay/Dog.h"

#include <algorithm>

#include "audio/SoundsManager.h"
#include "gameplay/BirdsManager.h"
#include "gameplay/GM_Game.h"
#include "gameplay/ShotsManager.h"

void Dog::DeclareMessages(engine::MessageTable<Dog>& m) {
    m.Accept("Hit", &Dog::Hit);
}

void Dog::RefreshAnimation() {
    if (!anim) return;
    anim->SetBool("move", move);
    anim->SetBool("atack", atack);
    anim->SetBool("bird1", bird1);
    anim->SetBool("bird2", bird2);
    anim->SetBool("hit", hit);
    anim->SetBool("haha", haha);
}

void Dog::Start() {
    RefreshAnimation();
    gm->StartGame();
}

// Update returns while paused, so the timer and the walk stop together with the animator.
void Dog::SetPause(bool p) {
    isPaused = p;
    if (anim) anim->setEnabled(!p);
}

void Dog::SetStart() {
    move = true;
    status = AnimationStatus::MOVE_1;
    timer = 0;
    RefreshAnimation();
}

void Dog::Move() {
    move = true;
    atack = false;
    bird1 = false;
    bird2 = false;
    status = AnimationStatus::MOVE_BACK;
    timer = 0;
    RefreshAnimation();
}

// Leaves status as it is: the catch stays up until Move clears the bird flags.
void Dog::EndWave() {
    move = false;
    atack = false;
    // The catch is the wave's best moment: it comes up where the whole dog is
    // in view, whatever the window's shape.
    if (gm && gm->camera) {
        const auto view = gm->camera->InnerBounds(kPopUpInset, 0, 0);
        engine::Vec3 p = gameObject().position();
        // std::clamp needs a low bound no greater than the high one; in a view too narrow for the
        // inset, x stays as it was.
        if (view.left <= view.right) p.x = std::clamp(p.x, view.left, view.right);
        gameObject().setPosition(p);
    }
    float r = random().Value();
    bird1 = r > 0.5f;
    bird2 = !bird1;
    RefreshAnimation();
}

void Dog::GameOver() {
    status = AnimationStatus::HAHA;
    timer = 0;
    haha = true;
    RefreshAnimation();
}

void Dog::Update() {
    if (isPaused) return;
    float dt = deltaTime();
    timer += dt;
    if (status == AnimationStatus::MOVE_1 || status == AnimationStatus::MOVE_2 ||
        status == AnimationStatus::MOVE_BACK)
        gameObject().Translate({1.5f * dt, 0, 0});

    // The timer runs on through the whole walk-in, so the thresholds are times
    // since SetStart, and one long frame may pass several of them.
    if (status == AnimationStatus::MOVE_1) {
        if (timer <= 3.5f) return;
        status = AnimationStatus::IDLE_1;
        move = false;
        RefreshAnimation();
    }
    if (status == AnimationStatus::IDLE_1) {
        if (timer <= 4.5f) return;
        status = AnimationStatus::MOVE_2;
        move = true;
        RefreshAnimation();
    }
    if (status == AnimationStatus::MOVE_2) {
        if (timer <= 6.5f) return;
        status = AnimationStatus::IDLE_2;
        move = false;
        RefreshAnimation();
    }
    if (status == AnimationStatus::IDLE_2) {
        if (timer <= 8.5f) return;
        status = AnimationStatus::ATACK_W8;
        atack = true;
        RefreshAnimation();
        sm->PlayDogBark();
    }
    if (status == AnimationStatus::ATACK_W8) {
        if (timer <= 10.f) return;
        status = AnimationStatus::ATACK;
        atack = true;
        // The walk-in ends here, about 10 seconds after SetStart: birds begin to spawn and shots
        // are accepted.
        gm->bm->SetRun(true);
        gm->bm->shotsManager->SetCanShot(true);
    }
    if (status == AnimationStatus::MOVE_BACK) {
        if (timer <= 2.f) return;
        status = AnimationStatus::ATACK_BACK;
        atack = true;
        RefreshAnimation();
        sm->PlayDogBark();
        gm->bm->SetRun(true);
    }
    if (status == AnimationStatus::HAHA) {
        if (timer <= 3.f) return;
        // Leaving HAHA makes SetGameOver run once per laugh.
        status = AnimationStatus::NONE;
        gm->SetGameOver();
    }
}

void Dog::Hit() {
    // A hit during the laugh shows and sounds once; the timer runs on, so the play still ends on
    // schedule.
    if (status == AnimationStatus::HAHA && !hit) {
        hit = true;
        RefreshAnimation();
        sm->PlayDogHit();
    }
    if (status == AnimationStatus::MOVE_BACK) {
        // A shot cuts the walk-on short: the wave starts at once, with the
        // pain sound instead of the bark.
        sm->PlayDogHit();
        atack = true;
        // Leaving MOVE_BACK keeps Update from starting the wave a second time and barking as well.
        status = AnimationStatus::ATACK_BACK;
        RefreshAnimation();
        gm->bm->SetRun(true);
    }
}

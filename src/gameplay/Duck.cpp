#include "gameplay/Duck.h"

#include <cmath>

#include "audio/SoundsManager.h"
#include "displays/GameHUD.h"
#include "gameplay/BirdsManager.h"
#include "gameplay/FlightArea.h"
#include "gameplay/GM_Game.h"

using engine::Object;
using engine::Vec2;
using engine::Vec3;

void Duck::DeclareMessages(engine::MessageTable<Duck>& m) {
    m.Accept("Hit", &Duck::Hit);
    // The shooting sends "Hit" with the shot's point to objects tagged "DamageActor".
    m.Accept("Hit", &Duck::HitAt);
    m.Accept("ShootHear", &Duck::ShootHear);
}

void Duck::Start() {
    gm = engine().FindComponent<GM_Game>("_GM");
    camera = engine().FindComponent<engine::Camera>("MainCamera");
    sm = engine().FindComponent<SoundsManager>("SoundsManager");
    anim = gameObject().GetComponent<engine::Animator>();

    SetBound();

    const float x = random().Range(boundLeft, boundRight);
    const Object* parent = gameObject().parent();
    gameObject().setPosition({x, boundBottom - 1, parent ? parent->position().z : 0.f});

    const float camX = camera ? camera->gameObject().position().x : 0.f;
    // Rise steeply towards the middle of the view, facing the way it flies.
    if (x > camX) {
        direction = Vec2{-1, 2}.Normalized();
        gameObject().setLocalScale({-1, 1, 1});
    } else {
        direction = Vec2{1, 2}.Normalized();
    }
    // Head up along the course; a mirrored duck turns the other way to do so.
    const float climb = std::atan2(direction.y, std::fabs(direction.x)) * 180.f / 3.14159265f;
    gameObject().setRotation(direction.x < 0 ? -climb : climb);
}

void Duck::SetBound() {
    if (!camera) return;
    SetFlightArea(*camera, boundLeft, boundRight, boundTop, boundBottom, validCameraX);
}

void Duck::Update() {
    if (isPause) return;
    if (camera && camera->gameObject().position().x != validCameraX) SetBound();

    Object& self = gameObject();
    if (!isHit) {
        // speed is per 1/60 s, so the duck climbs as fast at 144 Hz as at 60.
        self.Translate(Vec3(direction * (speed * deltaTime() * 60.f)));
        if (self.position().y > boundTop + 3) engine().Destroy(&self);
        return;
    }

    hitTimer -= deltaTime();
    if (hitTimer < 0) {
        if (anim) anim->SetBool("Fall", true);
        self.Translate({0, -3 * deltaTime(), 0});
        self.setRotation(0);
        if (self.position().y < boundBottom - 3) engine().Destroy(&self);
    }
}

void Duck::Hit() {
    if (isHit) return;
    if (anim) anim->SetBool("Hit", true);
    isHit = true;
    if (sm) sm->PlayBird();
    // A duck is a bonus: it scores but is no kill.
    if (gm && gm->bm) gm->bm->score += points;
    if (gm && gm->gameHud) gm->gameHud->Refresh();
    if (hitBirdEfect) engine().Clone(*hitBirdEfect, gameObject().position(), 0.f);
}

void Duck::HitAt(Vec3 /*p*/) {
    Hit();
}

void Duck::SetPause(bool p) {
    isPause = p;
    if (anim) anim->setEnabled(!p);
}

void Duck::ShootHear(Vec3 /*p*/) {}

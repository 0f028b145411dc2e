/*
 * Flies one bird from its entry to its removal. Start places it just outside the flight area;
 * Update then moves it along direction, while the edge rules, the random turn timer and ShootHear
 * steer it through RefreshRotation, which sets up a turn that Update plays out over the next
 * frames. Hit switches Update to a hang and a fall. Both falling and flying off end in
 * BirdsManager::DestroyBird, which also takes the bird off the manager's list.
 */
#include "gameplay/Bird.h"

#include <cmath>

#include "audio/SoundsManager.h"
#include "displays/GameHUD.h"
#include "gameplay/BirdsManager.h"
#include "gameplay/FlightArea.h"
#include "gameplay/GM_Game.h"
#include "model/GamePrefs.h"

using engine::Vec2;
using engine::Vec3;

void Bird::DeclareMessages(engine::MessageTable<Bird>& m) {
    m.Accept("ShootHear", &Bird::ShootHear);
}

void Bird::Awake() {
    gameMode = PlayableMode(GamePrefs::GetGameMode());
    soundPlayTimer = random().Range(0.f, 4.f);
}

void Bird::Start() {
    engine::Engine& e = engine();
    gm = e.FindComponent<GM_Game>("_GM");
    camera = e.FindComponent<engine::Camera>("MainCamera");
    sm = e.FindComponent<SoundsManager>("SoundsManager");
    anim = gameObject().GetComponent<engine::Animator>();

    SetBound();
    direction = RandomDirection(-1, 1, -1, 1);
    directionEnd = direction;
    RefreshRotation(RandomDirection(-1, 1, -1, 1));
    changeDirectionTimer = random().Range(2.f, 6.f);

    // Enter from just outside one edge of the area; the edge rules turn it in.
    engine::Object& self = gameObject();
    float z = self.parent() ? self.parent()->position().z : self.position().z;
    switch (random().Range(0, 4)) {
        case 0:
            self.setPosition({random().Range(boundLeft, boundRight), boundTop + 1, z});
            break;
        case 1:
            self.setPosition({random().Range(boundLeft, boundRight), boundBottom - 1, z});
            break;
        case 2:
            self.setPosition({boundLeft - 1, random().Range(boundBottom, boundTop), z});
            break;
        default:
            self.setPosition({boundRight + 1, random().Range(boundBottom, boundTop), z});
            break;
    }
}

void Bird::SetBound() {
    if (!camera) return;
    SetFlightArea(*camera, boundLeft, boundRight, boundTop, boundBottom, validCameraX);
}

// Starts a turn from the present rotation towards dir. Only the angle of dir counts, so callers
// need not normalize it. directionEnd changes at once, while direction follows as the turn
// proceeds.
void Bird::RefreshRotation(Vec2 dir) {
    directionEnd = dir;
    rotationStart = gameObject().rotation();
    rotationEnd = std::atan2(dir.y, dir.x) * engine::kRad2Deg;
    rotationTimer = 0;
}

Vec2 Bird::RandomDirection(float xMin, float xMax, float yMin, float yMax) {
    float x = random().Range(xMin, xMax);
    float y = random().Range(yMin, yMax);
    return Vec2{x, y}.Normalized();
}

void Bird::Update() {
    if (isPause) return;
    float dt = deltaTime();
    engine::Object& self = gameObject();

    // The camera pans at a new wave, so the bounds are derived again when its x has moved.
    if (camera && camera->gameObject().position().x != validCameraX) SetBound();

    if (isHit) {
        // From 0.7 the timer lets the bird hang for 0.7 seconds; then it drops 3 units a second
        // until it is 3 below the area.
        hitTimer -= dt;
        if (hitTimer < 0) {
            self.Translate({0, -3 * dt, 0});
            self.setRotation(270.f);  // nose down
            if (self.position().y < boundBottom - 3 && gm) gm->bm->DestroyBird(this);
        }
    } else {
        timer += dt;
        // A scare adds up to half the speed: acceleration 1 gives a factor of 1.5, which sinks
        // back to 1 over one second.
        float distance = speed * dt * (1 + 0.5f * acceleration);
        if (sinusMove) {
            // The sine swings the heading to either side: flying along (1, 0), s at 1 gives (1,
            // 1), a 45 degree climb, and s at -1 the matching dive.
            float s = std::sin(timer * 5.1f);
            Vec2 v =
                Vec2{direction.x + s * direction.y, direction.y + s * direction.x}.Normalized();
            self.Translate(Vec3{v * distance, 0});
            RefreshRotation(v);
        } else {
            self.Translate(Vec3{direction * distance, 0});
        }
        if (acceleration > 0) acceleration = std::max(0.f, acceleration - dt);

        Vec3 pos = self.position();
        // Past its time on screen a bird gets no more turns, so it keeps its last direction and
        // leaves the area.
        if (onScreenTimer > 0) {
            changeDirectionTimer -= dt;
            if (changeDirectionTimer < 0) {
                if (teleport) {
                    if (teleportOutEfect) engine().Clone(*teleportOutEfect, self.position(), 0);
                    self.setPosition({random().Range(boundLeft, boundRight),
                                      random().Range(boundBottom, boundTop), self.position().z});
                    if (teleportInEfect) engine().Clone(*teleportInEfect, self.position(), 0);
                    pos = self.position();
                }
                RefreshRotation(RandomDirection(-1, 1, -1, 1));
                changeDirectionTimer = random().Range(2.f, 6.f);
            }

            // The heading test keeps a bird that is still outside but already turning back from
            // drawing a new direction each frame. In a corner the vertical rule runs last, and its
            // draw replaces the horizontal one.
            if (pos.x > boundRight && directionEnd.x > 0)
                RefreshRotation(RandomDirection(-1, 0, -1, 1));
            else if (pos.x < boundLeft && directionEnd.x < 0)
                RefreshRotation(RandomDirection(0, 1, -1, 1));

            if (pos.y > boundTop && directionEnd.y > 0)
                RefreshRotation(RandomDirection(-1, 1, -1, 0));
            else if (pos.y < boundBottom && directionEnd.y < 0)
                RefreshRotation(RandomDirection(-1, 1, 0, 1));

            if (rotationTimer < 1) rotationTimer += dt * rotationSpeed;
            // At rotationSpeed 10 a turn takes a tenth of a second; the clamp keeps the last step
            // from overshooting.
            self.setRotation(engine::rotz::NlerpDegrees(rotationStart, rotationEnd,
                                                        engine::Clamp01(rotationTimer)));
            direction = self.right();
            // Flying leftwards the art would be upside down once rotated.
            self.setLocalScale(direction.x > 0 ? Vec3{1, 1, 1} : Vec3{1, -1, 1});
        } else if (pos.x > boundRight + 1 || pos.x < boundLeft - 1 || pos.y > boundTop + 1 ||
                   pos.y < boundBottom - 1) {
            // Leaving does not raise killedBirds, so the bird counts as missed when the wave is
            // judged.
            if (gm) gm->bm->DestroyBird(this);
        }

        soundPlayTimer -= dt;
        if (soundPlayTimer < 0) {
            soundPlayTimer = random().Range(3.f, 8.f);
            if (sm) sm->PlayBird();
        }
    }

    onScreenTimer -= dt;
}

// Returns true only for the first hit, so one bird cannot score twice.
bool Bird::Hit() {
    if (isHit) return false;
    // A bird shot in the frame it was spawned has not started yet.
    if (!gm) gm = engine().FindComponent<GM_Game>("_GM");
    if (!sm) sm = engine().FindComponent<SoundsManager>("SoundsManager");
    if (anim) anim->SetBool("Hit", true);
    isHit = true;
    if (sm) sm->PlayBird();
    if (gm) {
        BirdsManager& bm = *gm->bm;
        bm.killedBirds += 1;
        bm.allKilledBirds += 1;
        bm.score += points;
        if (gameMode == GameMode::TIME_FOR_BIRDS) bm.timer += 0.5f;
        if (gm->gameHud) gm->gameHud->Refresh();
    }
    if (hitBirdEfect) engine().Clone(*hitBirdEfect, gameObject().position(), 0);
    return true;
}

void Bird::SetPause(bool p) {
    isPause = p;
    if (anim) anim->setEnabled(!p);
}

void Bird::SetSpeed(float s) {
    speed = s * 0.6f + 1;
}

void Bird::ShootHear(Vec3 p) {
    if (!fear) return;
    Vec3 pos = gameObject().position();
    // The vector from the shot to the bird points away from the shot.
    RefreshRotation(Vec2{pos.x - p.x, pos.y - p.y});
    acceleration = 1;
}

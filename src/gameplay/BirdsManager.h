#pragma once
// The wave director: sets up the game mode, keeps a number of live birds on
// screen, keeps the play's counters and clock, judges waves and timed plays,
// makes the dog react and pans the camera at each new wave.
#include <vector>

#include "engine/engine.h"
#include "model/Dictionaries.h"

class GM_Game;
class ShotsManager;
class Dog;
class Bird;
class Duck;

class BirdsManager : public engine::Behaviour<BirdsManager> {
  public:
    // Designer-set.
    engine::Ref<GM_Game> gm;
    engine::Ref<ShotsManager> shotsManager;
    engine::Ref<Dog> dog;
    engine::Ref<engine::Camera> camera;
    engine::Ref<engine::Object> actorLayer;
    engine::Ref<Bird> bird0, bird1, bird2, bird3, bird4;
    engine::Ref<Duck> duck0;

    int wave = 0;
    int speed = 1;
    int birdStarted = 0;
    int birdCount = 10;
    int birdOnScreen = 2;
    int needToWin = 4;
    int killedBirds = 0;
    int allKilledBirds = 0;
    int allBirds = 0;
    int score = 0;
    int bonus2 = 0;
    int bonus3 = 0;
    int bonusM = 0;
    bool isRun = false;
    bool isPause = false;
    GameMode gameMode = GameMode::WAVES;
    DifficultMode difficult = DifficultMode::NORMAL;
    std::vector<engine::Ref<Bird>> birds;
    float timer = 0;
    float timer2 = 0;
    float cameraTimer = 0;

    void Awake() override;
    void Start() override;
    void Update() override;

    void Reset();
    void NextWave();
    void SetRun(bool r);
    void DestroyBird(Bird* b);
    void SetPause(bool p);

    // The live birds (not hit), as the director counts them.
    int AliveCount() const;

  private:
    void ReserveClones();
    bool clonesReserved_ = false;
    void DogLaughs();
    void SpawnBird();
};

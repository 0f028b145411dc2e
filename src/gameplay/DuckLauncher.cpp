#include "gameplay/DuckLauncher.h"

#include "gameplay/BirdsManager.h"
#include "gameplay/Duck.h"
#include "gameplay/GM_Game.h"

void DuckLauncher::Start() {
    if (!gm) {
        gm = engine().FindComponent<GM_Game>("_GM");
    }
    timer = random().Range(firstDelayMin, firstDelayMax);
}

bool DuckLauncher::Running() const {
    if (!gm || gm->isGameEnd || !gm->bm) return false;
    return gm->bm->isRun && !gm->bm->isPause;
}

void DuckLauncher::Update() {
    if (!duck || !Running()) return;
    // The next duck's wait starts once the last one has gone, so two never overlap.
    if (live) return;
    timer -= deltaTime();
    if (timer > 0) return;
    engine::Object* o = engine().Clone(duck->gameObject(), actorLayer.get(), false);
    live = o->GetComponent<Duck>();
    timer = random().Range(intervalMin, intervalMax);
}

/*
 * Runs the intro from one clock, timer, which sets the fade, the camera's place and the moment of
 * leaving. Start begins the music and resets the run's settings; Update then asks for the next
 * scene once and keeps animating while the curtain closes.
 */
#include "scenes/GM_Start.h"

#include "audio/MusicManager.h"
#include "model/GamePrefs.h"
#include "scenes/LoadingScene.h"

void GM_Start::Start() {
    musicManager = engine().FindComponent<MusicManager>("MusicManager");
    if (musicManager)
        musicManager->Play("MENU", 1.0f);
    else
        engine::Log::Error("GM_Start: no MusicManager in the scene; the menus run without music");
    GamePrefs::SetCanShowMirvoAdInMenu(true);
    // Every run starts at the normal difficulty, whatever the last run chose.
    GamePrefs::SetDiffcult(DifficultMode::NORMAL);
}

void GM_Start::GoToNextScene() {
    if (!loading) return;
    loading->LoadScene(GamePrefs::GetNickName().empty() ? "SetNick" : "Menu");
}

void GM_Start::Update() {
    timer += deltaTime();
    if (!isLoading) {
        bool due = timer > startAfterTime;
        bool tapped = timer > 0 && engine().inputState().pointerUp;
        // Enter or Space skip the intro as a tap does.
        const engine::InputState& in = engine().inputState();
        bool key = in.enterDown || in.spaceDown;
        if (due || tapped || key) {
            GoToNextScene();
            // Without this flag every later frame would call LoadScene again and restart the
            // curtain's closing.
            isLoading = true;
        }
    }
    if (camera && cameraStart && cameraEnd) {
        engine::Vec3 a = cameraStart->position(), b = cameraEnd->position();
        float t = engine::Clamp01(timer / startAfterTime);
        engine::Vec3 p = a + (b - a) * t;
        engine::Vec3 cur = camera->gameObject().position();
        // Only x and y follow the path; the camera keeps its own depth.
        camera->gameObject().setPosition({p.x, p.y, cur.z});
    }
    // Stays 0 for two seconds, is 0.5 at three and 1 at four, when both images are gone.
    float f = engine::Clamp01(timer * 0.5f - 1.f);
    if (black) black->color = {0, 0, 0, 1.f - f};
    if (mirvo) mirvo->color = {1, 1, 1, 1.f - f};
}

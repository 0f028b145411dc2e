// The game in a browser page: the data folder is read back from IndexedDB,
// then the engine runs one step per animation frame.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <memory>
#include <random>

#include "app/web/web_platform.h"
#include "content/art.h"
#include "content/scenes.h"
#include "content/sound_supply.h"
#include "effects/ScreenShape.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "gameplay/AutoPlayer.h"
#include "model/GamePrefs.h"
#include "platform/web/web_js.h"
#include "platform/web/web_renderer.h"
#include "scores/WebServices.h"

namespace {

struct Game {
    std::unique_ptr<engine::Engine> engine;
    web::Renderer* renderer = nullptr;
    double last = 0;
    bool visible = true;
    long long frames = 0;
    std::string scene;
    int turnCard = -1;                 // whether the "turn your screen" card showed last frame
    engine::Ref<TurnScreenCard> turn;  // the scene's card, found again once it is gone
};
Game* g_game = nullptr;

// Sounds take a while to make, and there is no thread to make them on: once
// the first scene shows, every frame gives them a few milliseconds of its
// 16.7, so that the page never stalls while they are made.
constexpr long long kSoundFrame = 30;
constexpr double kSoundSecondsPerFrame = 0.004;

void Frame() {
    Game& g = *g_game;
    engine::Engine& e = *g.engine;
    double now = emscripten_get_now() / 1000.0;
    float dt = float(std::clamp(now - g.last, 0.0, 0.1));
    g.last = now;
    g.renderer->Resize();
    e.Step(dt);
    if (web::TakeQuit()) e.LoadScene("Start");
    if (e.sceneName() != g.scene) {
        g.scene = e.sceneName();
        skarnel_mark_scene(g.scene.c_str());
    }
    if (!g.turn) g.turn = e.FindComponent<TurnScreenCard>("TurnScreenCanvas");
    const int up = g.turn && g.turn->up() ? 1 : 0;
    if (up != g.turnCard) {
        g.turnCard = up;
        skarnel_mark_turn_card(up);
    }
    if (++g.frames == kSoundFrame && e.platform().audio && e.platform().audio->available())
        content::SetSynthesis(content::Synthesis::Sliced);
    if (g.frames >= kSoundFrame) content::StepSynthesis(kSoundSecondsPerFrame);
}

}  // namespace

extern "C" {

// Called by the page once the data folder is back from IndexedDB.
EMSCRIPTEN_KEEPALIVE void skarnel_start() {
    engine::Log::SetSink([](engine::LogLevel level, std::string_view line) {
        skarnel_console(std::string(line).c_str(), level == engine::LogLevel::Error ? 1 : 0);
    });
    char* q = skarnel_string(1);
    web::PageOptions page = web::ParseQuery(q ? q : "", app::KnownScene);
    std::free(q);
    char* origin = skarnel_string(2);
    std::string error;
    if (!WebServices::SetServiceAddress(origin ? origin : "", error))
        engine::Log::Error("the scores service of this page cannot be used: " + error);
    std::free(origin);

    EmscriptenWebGLContextAttributes attrs;
    emscripten_webgl_init_context_attributes(&attrs);
    attrs.majorVersion = 2;
    attrs.alpha = false;
    attrs.antialias = false;
    attrs.premultipliedAlpha = true;
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE ctx = emscripten_webgl_create_context("#canvas", &attrs);
    if (ctx <= 0) {
        engine::Log::Error("this browser has no WebGL 2");
        return;
    }
    emscripten_webgl_make_context_current(ctx);

    content::RegisterArt();
    static Game game;
    g_game = &game;
    engine::Platform platform = web::MakePlatform(game.renderer);
    game.engine = std::make_unique<engine::Engine>(std::move(platform));
    engine::Engine& e = *game.engine;
    content::SetSynthesis(content::Synthesis::Off);
    const app::Options& o = page.options;
    e.random().Seed(o.seed ? *o.seed : std::random_device{}());
    content::RegisterScenes(e);
    if (o.mode) GamePrefs::SetGameMode(*o.mode);
    if (o.difficulty) GamePrefs::SetDiffcult(*o.difficulty);
    if (!page.lang.empty()) GamePrefs::SetLanguage(page.lang);
    GamePrefs::SetCanShowMirvoAdInMenu(true);
    if (o.autoplay) {
        engine::Object* obj = e.CreateObject("AutoPlayer");
        auto* ap = obj->AddComponent<AutoPlayer>();
        ap->accuracy = o.accuracy;
        e.DontDestroyOnLoad(obj);
    }
    if (!e.LoadSceneNow(o.scene.empty() ? "Start" : o.scene)) return;
    game.last = emscripten_get_now() / 1000.0;
    emscripten_set_main_loop(Frame, 0, 0);
}

// The page is hidden or shown again. A hidden page gets no animation frames,
// so this comes from the visibilitychange event itself: as on the desktop
// when the window loses focus, the play pauses.
EMSCRIPTEN_KEEPALIVE void skarnel_visibility(int visible) {
    if (!g_game || g_game->visible == (visible != 0)) return;
    g_game->visible = visible != 0;
    g_game->engine->SendApplicationPause(!g_game->visible);
    // The frame after a return must not take the whole time away as one step.
    g_game->last = emscripten_get_now() / 1000.0;
}

EMSCRIPTEN_KEEPALIVE void skarnel_capture_done(int token, int ok) {
    web::FinishCapture(token, ok != 0);
}
}

int main() {
    // The data folder lives in IndexedDB; the game starts once it is read back.
    EM_ASM({
        FS.mkdir('/data');
        FS.mount(IDBFS, {}, '/data');
        FS.syncfs(
            true, function(err) {
                if (err) console.error('skarnel: the saved data could not be read: ' + err);
                Module.ccall('skarnel_start', null, [], []);
            });
    });
    return 0;
}

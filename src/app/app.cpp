#include "app/app.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <system_error>
#include <thread>

#include "app/desktop_platform.h"
#include "app/options.h"
#include "content/art.h"
#include "content/scenes.h"
#include "content/sound_supply.h"
#include "engine/engine.h"
#include "gameplay/AutoPlayer.h"
#include "gameplay/BirdsManager.h"
#include "gameplay/GM_Game.h"
#include "gameplay/ShotsManager.h"
#include "model/GamePrefs.h"
#include "platform/curl/curl_http.h"
#include "platform/desktop/desktop.h"
#include "platform/headless/headless.h"
#include "scores/WebServices.h"

namespace app {
namespace {

constexpr float kFixedStep = 1.f / 60.f;
// A headless play that has not ended after this much simulated time is stuck.
constexpr long long kHeadlessFrameCap = 60LL * 60 * 60 * 3;
// Longer than any request may take (the HTTP client's own limits are shorter).
constexpr double kDrainSeconds = 30;

GM_Game* FindGame(engine::Engine& e) {
    return e.FindComponent<GM_Game>("_GM");
}

std::string Fixed(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.4f", v);
    return buf;
}

std::string Quote(const std::string& s) {
    return "\"" + s + "\"";
}

std::string PlayReport(engine::Engine& e, uint64_t seed, double wallSeconds) {
    GM_Game* gm = FindGame(e);
    BirdsManager* bm = gm ? gm->bm.get() : nullptr;
    ShotsManager* sh = bm ? bm->shotsManager.get() : nullptr;
    std::string s = "{";
    s += "\"mode\":" + Quote(NameOf(PlayableMode(GamePrefs::GetGameMode())));
    s += ",\"difficulty\":" + Quote(NameOf(GamePrefs::GetDiffcult()));
    s += ",\"seed\":" + std::to_string(seed);
    s += ",\"wave\":" + std::to_string(bm ? bm->wave : 0);
    s += ",\"score\":" + std::to_string(bm ? bm->score : 0);
    s += ",\"allKilledBirds\":" + std::to_string(bm ? bm->allKilledBirds : 0);
    s += ",\"allBirds\":" + std::to_string(bm ? bm->allBirds : 0);
    s += ",\"allShots\":" + std::to_string(sh ? sh->allShots : 0);
    s += ",\"bonus2\":" + std::to_string(bm ? bm->bonus2 : 0);
    s += ",\"bonus3\":" + std::to_string(bm ? bm->bonus3 : 0);
    s += ",\"bonusM\":" + std::to_string(bm ? bm->bonusM : 0);
    s += ",\"timer\":" + Fixed(bm ? bm->timer : 0);
    s += ",\"timer2\":" + Fixed(bm ? bm->timer2 : 0);
    s += ",\"playTime\":" + Fixed(gm ? gm->playTime() : 0);
    s += ",\"frames\":" + std::to_string(e.time().frameCount);
    s += ",\"wallSeconds\":" + Fixed(wallSeconds);
    s += "}";
    return s;
}

void ApplySettings(const Options& o) {
    if (o.mode) GamePrefs::SetGameMode(*o.mode);
    if (o.difficulty) GamePrefs::SetDiffcult(*o.difficulty);
    if (o.nick) GamePrefs::SetNickName(*o.nick);
}

// A player who already has a key tells the service of the new nickname, as
// the nickname screen does; without a key the scene's client registers them.
void SendNickChange(engine::Engine& e) {
    if (GamePrefs::GetUserKey().empty()) return;
    WebServices* ws = e.FindComponent<WebServices>("WebServices");
    if (!ws) {
        engine::Object* o = e.CreateObject("NickChange");
        e.DontDestroyOnLoad(o);
        ws = o->AddComponent<WebServices>();
    }
    ws->ChangeUserNick();
}

// Lets the requests in flight finish, within their own time limits, so a
// headless play's upload is not cut off by the end of the process.
void DrainRequests(engine::Engine& e) {
    auto start = std::chrono::steady_clock::now();
    while (e.http().InFlight() > 0 &&
           std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() <
               kDrainSeconds) {
        e.Step(kFixedStep);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void AddAutoPlayer(engine::Engine& e, const Options& o) {
    engine::Object* obj = e.CreateObject("AutoPlayer");
    auto* ap = obj->AddComponent<AutoPlayer>();
    ap->accuracy = o.accuracy;
    ap->maxWaves = o.maxWaves;
    e.DontDestroyOnLoad(obj);
}

engine::Platform HeadlessPlatform(const Options& o, bool realService) {
    engine::Platform p = headless::MakePlatform();
    // Given a service, a headless run talks to it for real.
    if (realService) p.http = curlhttp::CreateHttp({o.serviceCa});
    if (!o.dataDir.empty()) {
        // A data folder makes the headless run keep its settings and score book.
        p.files = std::make_unique<desktop::DiskFiles>(o.dataDir);
        p.prefs = std::make_unique<desktop::FilePrefs>(o.dataDir);
        // What lands in the files is dated by the real calendar; the play
        // itself still runs on the fixed frame time, so seeds still repeat.
        p.clock = std::make_unique<desktop::SystemClock>();
    }
    return p;
}

int RunHeadless(engine::Engine& e, uint64_t seed, bool realService) {
    auto start = std::chrono::steady_clock::now();
    // Looked up again only when a scene load may have replaced the controller.
    engine::Ref<GM_Game> game;
    long long loads = -1;
    while (e.time().frameCount < kHeadlessFrameCap) {
        e.Step(kFixedStep);
        if (loads != e.sceneLoads() || !game) {
            loads = e.sceneLoads();
            game = FindGame(e);
        }
        if (game && game->isGameEnd) break;
    }
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    GM_Game* gm = FindGame(e);
    std::printf("%s\n", PlayReport(e, seed, wall).c_str());
    std::fflush(stdout);
    // The stand-in network of a run without a service never answers.
    if (realService) DrainRequests(e);
    if (!gm || !gm->isGameEnd) {
        std::fprintf(stderr, "skarnel: the play did not end within %lld frames\n",
                     kHeadlessFrameCap);
        return 2;
    }
    return 0;
}

// A screenshot named on the command line counts only if this run wrote it:
// an old file of the same name must not pass for a new one.
struct ScreenshotCheck {
    std::filesystem::path path;
    std::optional<std::filesystem::file_time_type> before;

    explicit ScreenshotCheck(const std::string& name) {
        if (name.empty()) return;
        std::error_code ec;
        path = std::filesystem::absolute(name, ec);
        if (ec) path = name;
        auto t = std::filesystem::last_write_time(path, ec);
        if (!ec) before = t;
    }
    bool Written() const {
        std::error_code ec;
        auto t = std::filesystem::last_write_time(path, ec);
        return !ec && (!before || t != *before) && std::filesystem::file_size(path, ec) > 0 && !ec;
    }
};

// The frame loop of a window, one frame at a time: the first frame is made
// apart from the others.
class WindowedRun {
  public:
    WindowedRun(engine::Engine& e, DesktopLoop& loop, const Options& o)
        : e_(e), loop_(loop), o_(o), shot_(o.screenshot), last_(loop.Seconds()) {}

    // One frame; false once the run is over.
    bool Frame() {
        if (e_.quitRequested() || !loop_.PumpEvents(e_)) return false;
        double now = loop_.Seconds();
        if (frames_++ > 0 && now - last_ > 1.0 / 60.0) ++slowFrames_;
        // A long stall (a dragged window, a debugger) must not turn into one huge step.
        float dt = float(std::clamp(now - last_, 0.0, 0.1));
        last_ = now;
        bool lastFrame = o_.frames > 0 && e_.time().frameCount + 1 >= o_.frames;
        if (lastFrame && !o_.screenshot.empty()) e_.app().CaptureScreenshot(shot_.path.string());
        e_.Step(dt);
        if (reportFirstFrame_) {
            reportFirstFrame_ = false;
            std::printf("first-frame\n");
            std::fflush(stdout);
        }
        return !lastFrame;
    }

    int Finish() const {
        if (reportFrameTimes_)
            std::printf("frame-times %ld over-16.7ms %ld\n", std::max(0L, frames_ - 1),
                        slowFrames_);
        if (!o_.screenshot.empty() && !shot_.Written()) {
            std::fprintf(stderr, "skarnel: the screenshot %s was not saved\n",
                         shot_.path.string().c_str());
            return 1;
        }
        return 0;
    }

  private:
    engine::Engine& e_;
    DesktopLoop& loop_;
    const Options& o_;
    // Resolved against the current folder now, as any command-line tool does;
    // the game's own relative names go to its data folder.
    const ScreenshotCheck shot_;
    double last_;
    long frames_ = 0, slowFrames_ = 0;
    // The start-up benchmark times the first presented frame by this line.
    bool reportFirstFrame_ = std::getenv("SKARNEL_REPORT_FIRST_FRAME") != nullptr;
    // The browser build's benchmark sets the desktop's slow frames beside its own.
    const bool reportFrameTimes_ = std::getenv("SKARNEL_REPORT_FRAME_TIMES") != nullptr;
};

}  // namespace

int Run(int argc, char** argv, const std::function<void()>& afterStart) {
    std::string error;
    auto parsed = ParseOptions(argc, argv, error);
    if (!parsed) {
        std::fprintf(stderr, "skarnel: %s\n%s", error.c_str(), Usage().c_str());
        return 64;
    }
    const Options& o = *parsed;
    if (o.help) {
        std::printf("%s", Usage().c_str());
        return 0;
    }
    if (o.version) {
        std::printf("skarnel %s\n", Version().c_str());
        return 0;
    }
    engine::Log::Quiet(o.headless);

    std::string serviceUrl = o.serviceUrl;
    // Named as the player gave it: the option, or the environment behind it.
    const char* urlSource = "--service-url";
    if (serviceUrl.empty())
        if (const char* env = std::getenv("SKARNEL_SERVICE_URL"); env && *env) {
            serviceUrl = env;
            urlSource = "SKARNEL_SERVICE_URL";
        }
    if (!serviceUrl.empty() && !WebServices::SetServiceAddress(serviceUrl, error)) {
        std::fprintf(stderr, "skarnel: %s \"%s\": %s\n", urlSource, serviceUrl.c_str(),
                     error.c_str());
        return 64;
    }
    if (!o.dataDir.empty()) {
        // A folder that cannot be one would lose every play of the run, silently.
        std::error_code ec;
        std::filesystem::create_directories(o.dataDir, ec);
        if (!std::filesystem::is_directory(o.dataDir, ec)) {
            std::fprintf(stderr, "skarnel: --data-dir \"%s\" is not a folder\n", o.dataDir.c_str());
            return 64;
        }
    }
    if (!o.serviceCa.empty() && !std::filesystem::is_regular_file(o.serviceCa)) {
        std::fprintf(stderr, "skarnel: --service-ca: no such file %s\n", o.serviceCa.c_str());
        return 64;
    }
    // Known before any window opens, so a mistyped name costs nothing.
    if (!o.scene.empty()) {
        if (!KnownScene(o.scene)) {
            std::fprintf(stderr, "skarnel: unknown scene %s\n%s", o.scene.c_str(), Usage().c_str());
            return 64;
        }
    }

    // Registered first: a windowed game starts making the art as its window opens.
    content::RegisterArt();
    // A window opens on the title; a headless run is a play and nothing else.
    const std::string first = !o.scene.empty() ? o.scene : (o.headless ? "Game" : "Start");
    engine::Platform platform;
    std::unique_ptr<DesktopLoop> loop;
    if (o.headless) {
        platform = HeadlessPlatform(o, !serviceUrl.empty());
    } else {
        DesktopOptions d;
        d.serviceCa = o.serviceCa;
        d.dataDir = o.dataDir;
        d.width = o.width;
        d.height = o.height;
        d.fullscreen = o.fullscreen;
        for (const content::FirstViewSprite& s : content::FirstViewSprites(first, o.height))
            d.firstSprites.emplace_back(s.sprite, s.pixels);
        if (!MakeDesktopPlatform(d, platform, loop)) {
            std::fprintf(stderr, "skarnel: no window could be opened; try --headless\n");
            return 1;
        }
    }

    engine::Engine e(std::move(platform));
    // Sounds are made off the frame loop, and only for a device that can play them.
    const engine::IAudio* audio = e.platform().audio.get();
    content::SetSynthesis(o.headless || !audio || !audio->available()
                              ? content::Synthesis::Off
                              : content::Synthesis::Background);
    uint64_t seed = o.seed ? *o.seed : std::random_device{}();
    e.random().Seed(seed);
    content::RegisterScenes(e);
    std::optional<WindowedRun> windowed;
    // What the start sets (the options, the ads' pace) is written in one go,
    // after the first frame is on screen: the disk's waits stay off the way
    // to the logo. The batch holds the settings' lock that long, and another
    // copy starting meanwhile waits for it.
    bool loaded = false, going = false;
    e.prefs().Batch([&] {
        ApplySettings(o);
        // The first menu of every run may try one interstitial, also when
        // --scene skips the title, which sets the same.
        GamePrefs::SetCanShowMirvoAdInMenu(true);
        if (o.autoplay) AddAutoPlayer(e, o);
        loaded = e.LoadSceneNow(first);
        if (!loaded) return;
        if (o.nick) SendNickChange(e);
        if (o.headless) return;
        windowed.emplace(e, *loop, o);
        going = windowed->Frame();
    });
    if (!loaded) return 1;
    if (afterStart) afterStart();
    if (!windowed) return RunHeadless(e, seed, !serviceUrl.empty());
    while (going) going = windowed->Frame();
    return windowed->Finish();
}

}  // namespace app

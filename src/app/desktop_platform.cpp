#include "app/desktop_platform.h"

#include <SDL.h>

#include <chrono>
#include <filesystem>
#include <system_error>

#include "content/ad_texts.h"
#include "content/ads_content.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "platform/curl/curl_http.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/desktop_ads.h"
#include "platform/headless/headless.h"
#include "platform/openal/openal_audio.h"
#include "platform/sdl/sdl_input.h"
#include "platform/sdl/sdl_renderer.h"
#include "platform/sdl/sdl_services.h"
#include "platform/sdl/sdl_window.h"

namespace app {
namespace {

class SdlLoop : public DesktopLoop {
  public:
    SdlLoop(std::unique_ptr<sdl::Window> window, sdl::Input* input, sdl::Renderer* renderer)
        : window_(std::move(window)), input_(input), renderer_(renderer) {}

    // The engine (and with it the renderer and input) goes before the loop,
    // so the window is still there while they let go of their SDL objects.
    bool PumpEvents(engine::Engine& engine) override {
        return window_->Pump(engine, *input_, *renderer_);
    }

    double Seconds() const override {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

  private:
    std::unique_ptr<sdl::Window> window_;
    sdl::Input* input_;
    sdl::Renderer* renderer_;
};

}  // namespace

std::string ResolveDataDir(const std::string& option) {
    std::string dir = option;
    if (dir.empty())
        if (const char* env = std::getenv("SKARNEL_DATA_DIR"); env && *env) dir = env;
    if (dir.empty()) {
        if (char* pref = SDL_GetPrefPath("Skarnel", "Skarnel")) {
            dir = pref;
            SDL_free(pref);
        }
    }
    if (dir.empty()) dir = ".";
    while (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) engine::Log::Error("cannot create the data folder " + dir + ": " + ec.message());
    return dir;
}

bool MakeDesktopPlatform(const DesktopOptions& options, engine::Platform& platform,
                         std::unique_ptr<DesktopLoop>& loop) {
    std::string dataDir = ResolveDataDir(options.dataDir);
    sdl::WindowOptions wo;
    wo.width = options.width;
    wo.height = options.height;
    wo.fullscreen = options.fullscreen;
    // The helpers below start once SDL has: begun while SDL starts, each
    // made SDL's own start several milliseconds slower than it saved.
    std::unique_ptr<sdl::Window> window = sdl::Window::Open(wo);
    if (!window) return false;
    // While the renderer is made: the first frame's art, for a view as high
    // as the window (the game's camera shows 10 units), which that frame then
    // only uploads; fontconfig's caches, for the renderer's fonts; the sound
    // device.
    std::vector<sdl::PrefetchItem> first;
    for (const auto& [sprite, pixels] : options.firstSprites) first.push_back({sprite, pixels});
    sdl::PrefetchArt(float(options.height) / 10.f, dataDir + "/art-cache", first);
    sdl::LoadFontConfigAhead();
    openal::OpenDeviceAhead();
    std::unique_ptr<sdl::Renderer> renderer = window->CreateRenderer();
    if (!renderer) return false;

    // A second start reads the art back instead of rasterising it again.
    renderer->SetArtCacheDir(dataDir + "/art-cache");
    auto input = std::make_unique<sdl::Input>();
    sdl::Input* inputRaw = input.get();
    sdl::Renderer* rendererRaw = renderer.get();

    platform.input = std::move(input);
    platform.app = std::make_unique<sdl::App>(rendererRaw, dataDir);
    platform.renderer = std::move(renderer);
    platform.audio = openal::CreateAudio();
    platform.prefs = std::make_unique<desktop::FilePrefs>(dataDir, /*finishInBackground=*/true);
    platform.files = std::make_unique<desktop::DiskFiles>(dataDir);
    platform.clock = std::make_unique<desktop::SystemClock>();
    platform.http = curlhttp::CreateHttp({options.serviceCa});
    platform.device = std::make_unique<desktop::Device>(sdl::PreferredLocale(), dataDir);
    platform.share = std::make_unique<sdl::ShareViewer>();
    // On the desktop the maker's own campaigns are the ad networks.
    desktop::HouseAdSettings ads;
    for (const content::HouseCampaign& c : content::HouseCampaigns())
        ads.campaigns.push_back({c.sprite, c.link, c.captionKey});
    ads.translate = [](const std::string& key) { return content::AdText(key); };
    std::shared_ptr<desktop::HouseAds> house = desktop::MakeHouseAds(std::move(ads));
    platform.ads = std::make_unique<desktop::HouseAdNetwork>(house);
    platform.videoAds = std::make_unique<desktop::HouseVideoAds>(house);

    engine::Log::Debug("data folder: " + dataDir);
    loop = std::make_unique<SdlLoop>(std::move(window), inputRaw, rendererRaw);
    return true;
}

}  // namespace app

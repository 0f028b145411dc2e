#pragma once
// Every facility the platform offers the game, one narrow interface per kind.
// The engine owns one Platform; only src/app names concrete backends.
#include <memory>

#include "engine/ads.h"
#include "engine/app.h"
#include "engine/audio.h"
#include "engine/clock.h"
#include "engine/device.h"
#include "engine/files.h"
#include "engine/http.h"
#include "engine/input.h"
#include "engine/prefs.h"
#include "engine/render.h"
#include "engine/share.h"

namespace engine {

struct Platform {
    std::unique_ptr<IInput> input;
    std::unique_ptr<IRenderer> renderer;
    std::unique_ptr<IAudio> audio;
    std::unique_ptr<IPrefs> prefs;
    std::unique_ptr<IFiles> files;
    std::unique_ptr<IClock> clock;
    std::unique_ptr<IHttp> http;
    std::unique_ptr<IDevice> device;
    std::unique_ptr<IAppServices> app;
    std::unique_ptr<IShare> share;
    std::unique_ptr<IAdNetwork> ads;
    std::unique_ptr<IVideoAds> videoAds;
};

}  // namespace engine

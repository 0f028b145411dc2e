#pragma once
// Application services, sharing and the system language on the desktop.
#include <string>

#include "engine/app.h"
#include "engine/share.h"

namespace sdl {

class Renderer;

class App : public engine::IAppServices {
public:
    // Relative screenshot names land in dataDir. The renderer outlives this.
    App(Renderer* renderer, std::string dataDir) : renderer_(renderer), dataDir_(std::move(dataDir)) {}

    void OpenURL(const std::string& url) override;
    void Quit() override { quit_ = true; }
    bool quitRequested() const override { return quit_; }
    void CaptureScreenshot(const std::string& fileName) override;
    bool IsMobilePlatform() const override { return false; }
    bool IsEditor() const override { return false; }

    std::string ScreenshotPath(const std::string& fileName) const;

private:
    Renderer* renderer_;
    std::string dataDir_;
    bool quit_ = false;
};

// There is no send action on the desktop: the picture is opened instead, so
// the player sees what would have been shared.
class ShareViewer : public engine::IShare {
public:
    bool Share(const engine::ShareRequest& request) override;
};

// "file://" address of a local path, with the characters URLs cannot carry escaped.
std::string FileUrl(const std::string& path);

// The user's first preferred locale as "pl_PL" (SDL's list, else the
// environment); empty when nothing names one.
std::string PreferredLocale();

}  // namespace sdl

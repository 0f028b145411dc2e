#pragma once
// Application services, sharing and the system language on the desktop.
#include <functional>
#include <string>

#include "engine/app.h"
#include "engine/share.h"

namespace sdl {

class Renderer;

class App : public engine::IAppServices {
  public:
    // Relative screenshot names land in dataDir. The renderer outlives this.
    App(Renderer* renderer, std::string dataDir)
        : renderer_(renderer), dataDir_(std::move(dataDir)) {}

    void OpenURL(const std::string& url) override;
    void Quit() override { quit_ = true; }
    bool quitRequested() const override { return quit_; }
    void CaptureScreenshot(const std::string& fileName) override;
    void CaptureScreenshot(const std::string& fileName, std::function<void(bool)> done) override;
    bool IsMobilePlatform() const override { return false; }
    bool IsEditor() const override { return false; }

    std::string ScreenshotPath(const std::string& fileName) const;

  private:
    Renderer* renderer_;
    std::string dataDir_;
    bool quit_ = false;
};

// There is no send action on the desktop: the picture is copied into the
// user's pictures folder and opened with the desktop's image viewer, so the
// player has it where pictures are kept and can pass it on from there.
class ShareViewer : public engine::IShare {
  public:
    // An empty folder: desktop::PicturesDir().
    explicit ShareViewer(std::string picturesDir = {}) : picturesDir_(std::move(picturesDir)) {}
    engine::ShareResult Share(const engine::ShareRequest& request) override;

  private:
    std::string picturesDir_;
};

// "file://" address of a local path, with the characters URLs cannot carry escaped.
std::string FileUrl(const std::string& path);

// The user's first preferred locale as "pl_PL" (SDL's list, else the
// environment); empty when nothing names one.
std::string PreferredLocale();

}  // namespace sdl

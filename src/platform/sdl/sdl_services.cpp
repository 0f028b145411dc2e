#include "platform/sdl/sdl_services.h"

#include <SDL.h>

#include <cctype>
#include <cstdio>
#include <filesystem>

#include "engine/log.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/desktop_share.h"
#include "platform/sdl/sdl_renderer.h"

namespace sdl {

void App::OpenURL(const std::string& url) {
    // SDL reports success even when nothing handles the address, so the log
    // is the only trace of what was asked for.
    engine::Log::Debug("OpenURL: " + url);
    if (SDL_OpenURL(url.c_str()) != 0)
        engine::Log::Error("OpenURL failed: " + url + ": " + SDL_GetError());
}

std::string App::ScreenshotPath(const std::string& fileName) const {
    std::filesystem::path p(fileName);
    if (p.is_relative() && !dataDir_.empty()) p = std::filesystem::path(dataDir_) / p;
    return p.string();
}

void App::CaptureScreenshot(const std::string& fileName) {
    if (renderer_) renderer_->CaptureNext(ScreenshotPath(fileName));
}

void App::CaptureScreenshot(const std::string& fileName, std::function<void(bool)> done) {
    if (renderer_)
        renderer_->CaptureNext(ScreenshotPath(fileName), std::move(done));
    else if (done)
        done(false);
}

std::string FileUrl(const std::string& path) {
    std::string abs = std::filesystem::absolute(path).string();
    std::string out = "file://";
    for (unsigned char c : abs) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out += char(c);
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

engine::ShareResult ShareViewer::Share(const engine::ShareRequest& r) {
    engine::ShareResult result;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(r.filePath, ec)) {
        result.error = "no picture at " + r.filePath;
        return result;
    }
    // The copy in the pictures folder is what the player keeps; the data
    // folder's file stays as the game's own record.
    std::string shown = r.filePath;
    std::string folder = picturesDir_.empty() ? desktop::PicturesDir() : picturesDir_;
    std::string error;
    if (folder.empty())
        engine::Log::Error("Share: no pictures folder; the picture stays in " + r.filePath);
    else if (auto copy = desktop::CopyIntoFolder(r.filePath, folder, error))
        shown = *copy;
    else
        engine::Log::Error("Share: " + error + "; the picture stays in " + r.filePath);
    engine::Log::Debug("Share: " + shown + " (" + r.mimeType + ")");
    std::string url = FileUrl(shown);
    // The picture is saved either way; a desktop without an image viewer only
    // means the player opens it by hand.
    if (SDL_OpenURL(url.c_str()) != 0)
        engine::Log::Error("Share: cannot open " + url + ": " + SDL_GetError());
    result.ok = true;
    result.savedTo = shown;
    return result;
}

std::string PreferredLocale() {
    std::string out;
    if (SDL_Locale* list = SDL_GetPreferredLocales()) {
        if (list[0].language) {
            out = list[0].language;
            if (list[0].country) out += std::string("_") + list[0].country;
        }
        SDL_free(list);
    }
    if (out.empty()) out = desktop::LocaleFromEnvironment();
    return out;
}

}  // namespace sdl

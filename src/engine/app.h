#pragma once
// Application services.
#include <functional>
#include <string>

namespace engine {

class IAppServices {
  public:
    virtual ~IAppServices() = default;
    virtual void OpenURL(const std::string& url) = 0;
    virtual void Quit() = 0;
    virtual bool quitRequested() const = 0;
    // Writes the current frame to a PNG file once the frame is drawn. A relative
    // name lands in the persistent data folder.
    virtual void CaptureScreenshot(const std::string& fileName) = 0;
    // The same, and tells on the main thread when the file is complete (true)
    // or could not be written (false). Backends that write at once report at once.
    virtual void CaptureScreenshot(const std::string& fileName,
                                   std::function<void(bool written)> done) {
        CaptureScreenshot(fileName);
        if (done) done(true);
    }
    virtual bool IsMobilePlatform() const = 0;
    virtual bool IsEditor() const = 0;  // the authoring tool; never on a player's machine
};

}  // namespace engine

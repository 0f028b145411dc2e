/*
 * Implements the engine's platform interfaces with plain objects that record what the game does
 * and hand back what a test has set. The engine calls the virtual methods, while a test reaches
 * the concrete objects through Handles and uses their extra methods and public fields. Input and
 * Http work in two stages: a test queues events or replies, and the game gets them at a later
 * BeginFrame or Poll. Plain fields such as now, language or accept are read during the call
 * itself, so a change shows from the next call on.
 */
#pragma once
// Headless backends: no window, no sound device, a clock and a network that
// tests control. Used by the tests and by `skarnel --headless`.
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/platform.h"
#include "engine/pool.h"
#include "platform/headless/headless_ads.h"

namespace headless {

// Events gather in next_ while the game reads state_, so queuing one does not disturb the frame
// being handled. Counts and text add up between frames, but flags just stay set: Backspace(2) then
// Backspace() makes 3, while Enter() twice is still one press.
class Input : public engine::IInput {
  public:
    void BeginFrame() override;
    const engine::InputState& state() const override { return state_; }
    // Takes effect at once instead of going through next_, so a test can check right after the
    // call whether text input is on.
    void StartTextInput() override { textInput = true; }
    void StopTextInput() override { textInput = false; }

    // Queued for the next frame.
    void Tap(engine::Vec2 screen);      // down and up in the same frame
    void PressAt(engine::Vec2 screen);  // down only
    void MoveTo(engine::Vec2 screen);
    void ReleaseAt(engine::Vec2 screen);
    void Back() { next_.backDown = true; }
    void Wheel(float steps) { next_.wheel += steps; }
    void Type(const std::string& utf8) { next_.textTyped += utf8; }
    void Compose(const std::string& utf8) {
        // Replaces the text where Type appends, so the last call before the frame wins. The
        // composing_ flag records that a call was made at all, which an empty string alone could
        // not show.
        next_.composition = utf8;
        composing_ = true;
    }
    void Backspace(int n = 1) { next_.backspaces += n; }
    void Enter() { next_.enterDown = true; }
    // Steps are signed and summed: Tab() followed by Tab(-1) in the same frame cancels out to 0.
    void Tab(int step = 1) { next_.focusStep += step; }
    void Arrow(int x, int y) {
        next_.arrowX += x;
        next_.arrowY += y;
    }
    void Space() { next_.spaceDown = true; }
    void Page(int step) { next_.pageStep += step; }
    bool textInput = false;

  private:
    engine::InputState state_;
    engine::InputState next_;
    bool held_ = false;
    bool composing_ = false;
};

class Renderer : public engine::IRenderer {
  public:
    Renderer(int w = 1280, int h = 720) : w_(w), h_(h) {}
    int width() const override { return w_; }
    int height() const override { return h_; }
    // The draw list is ignored; the count is the only trace that a frame was drawn.
    void Render(const engine::DrawList&) override { ++frames; }
    // Sends no event. The game finds out when it next asks for width() or height().
    void Resize(int w, int h) {
        w_ = w;
        h_ = h;
    }
    long long frames = 0;

  private:
    int w_, h_;
};

// Voices that "play" for the clip's length divided by the pitch, in frame time.
class Audio : public engine::IAudio {
  public:
    struct Voice {
        engine::AudioClip clip;
        float pitch = 1, volume = 1;
        bool loop = false, playing = false;
        float left = 0;
        int plays = 0;
    };
    bool available() const override { return true; }
    engine::VoiceId CreateVoice() override;
    void DestroyVoice(engine::VoiceId v) override;
    void Play(engine::VoiceId v, const engine::AudioClip& clip, float pitch, float volume,
              bool loop) override;
    void Stop(engine::VoiceId v) override;
    bool IsPlaying(engine::VoiceId v) const override;
    void SetVolume(engine::VoiceId v, float volume) override;
    void SetPitch(engine::VoiceId v, float pitch) override;
    void Tick(float dt) override;

    const Voice* voice(engine::VoiceId v) const;
    int totalPlays = 0;
    std::vector<std::pair<engine::VoiceId, std::string>> playLog;  // voice, clip name

  private:
    // Pooled nodes: every spawned bird makes and drops voices.
    std::map<engine::VoiceId, Voice, std::less<>,
             engine::pool::Allocator<std::pair<const engine::VoiceId, Voice>>>
        voices_;
    engine::VoiceId next_ = 1;
};

class Prefs : public engine::IPrefs {
  public:
    int GetInt(std::string_view key) const override;
    float GetFloat(std::string_view key) const override;
    std::string GetString(std::string_view key) const override;
    bool HasKey(std::string_view key) const override;
    void SetInt(std::string_view key, int v) override;
    void SetFloat(std::string_view key, float v) override;
    void SetString(std::string_view key, std::string_view v) override;
    void DeleteKey(std::string_view key) override;

  protected:
    // Each type has its own map, so storing an int under a key leaves a string under the same key
    // untouched. std::less<> lets a lookup use the string_view keys directly, without building a
    // std::string first.
    std::map<std::string, int, std::less<>> ints_;
    std::map<std::string, float, std::less<>> floats_;
    std::map<std::string, std::string, std::less<>> strings_;
};

class Files : public engine::IFiles {
  public:
    std::string DataPath() const override { return "/data"; }
    // Compares the whole path as text, with no notion of folders: "/data/a" and "/data//a" are
    // different entries, and "/data" exists only if it was stored as a file itself.
    bool Exists(const std::string& path) const override { return files.count(path) > 0; }
    std::optional<std::string> ReadText(const std::string& path) const override;
    bool WriteText(const std::string& path, std::string_view text) override;
    bool UpdateText(const std::string& path, const Change& change, std::string& error,
                    std::string* asideName = nullptr) override;
    std::string Join(std::string_view a, std::string_view b) const override;
    // Full contents by path. A test that fills this map directly bypasses WriteText, and with it
    // failWrites.
    std::map<std::string, std::string> files;
    // When set, every write fails with this reason (a full disk).
    std::string failWrites;
};

// Nothing here moves the time forward. Two calls to Now() give the same moment unless now is
// assigned in between, so code that waits for time to pass needs the test to set it.
class Clock : public engine::IClock {
  public:
    engine::DateTime Now() const override { return now; }
    engine::DateTime now = engine::DateTime::FromParts(2026, 12, 23, 12, 0, 0);
};

// Requests wait until the test answers them.
class Http : public engine::IHttp {
  public:
    struct Request {
        std::string url;
        engine::FormFields fields;
        std::shared_ptr<engine::PendingState<engine::HttpResult>> state;
        std::string Field(const std::string& name) const;
    };
    engine::Pending<engine::HttpResult> PostForm(const std::string& url,
                                                 const engine::FormFields& fields) override;
    void Poll() override;
    // Counts requests still without an answer together with answers not yet delivered: two entries
    // in open_ and one in ready_ give 3. Code that waits for 0 must therefore keep calling Poll
    // after the last reply.
    size_t InFlight() const override { return open_.size() + ready_.size(); }
    // Answers the oldest open request (delivered at the next Poll).
    void Reply(engine::HttpResult r);
    void ReplyOk(const std::string& body);
    void Fail(const std::string& error);
    std::vector<Request> sent;
    // When set, every request is answered at once with this result.
    std::function<engine::HttpResult(const Request&)> autoReply;

  private:
    // Replies go to the oldest request first, hence a queue that can be taken from the front.
    std::deque<size_t> open_;
    std::vector<std::pair<size_t, engine::HttpResult>> ready_;
};

class Device : public engine::IDevice {
  public:
    std::string SystemLanguage() const override { return language; }
    std::string CultureCode() const override { return culture; }
    std::string UniqueIdentifier() const override { return uniqueId; }
    std::string Model() const override { return "Headless"; }
    std::string DeviceType() const override { return "Desktop"; }
    std::string OperatingSystem() const override { return "Headless"; }
    std::string language = "English";
    std::string culture = "en-us";
    std::string uniqueId = "00000000-0000-4000-8000-000000000000";
};

class App : public engine::IAppServices {
  public:
    void OpenURL(const std::string& url) override { opened.push_back(url); }
    // Only raises a flag. Whoever runs the loop has to ask quitRequested() and leave by itself.
    void Quit() override { quit = true; }
    bool quitRequested() const override { return quit; }
    // Notes the name and nothing more: no picture is made and the caller gets no answer, unlike
    // the overload with a callback.
    void CaptureScreenshot(const std::string& fileName) override { captures.push_back(fileName); }
    // A capture is written at once unless captureWaits, then when the test calls
    // FinishCaptures; captureWorks decides whether it is written.
    void CaptureScreenshot(const std::string& fileName, std::function<void(bool)> done) override;
    void FinishCaptures();
    bool captureWorks = true;
    bool captureWaits = false;
    bool IsMobilePlatform() const override { return false; }
    bool IsEditor() const override { return editor; }
    std::vector<std::string> opened, captures;
    bool quit = false;
    bool editor = false;

  private:
    std::vector<std::function<void(bool)>> waitingCaptures_;
};

class ShareSink : public engine::IShare {
  public:
    // Records the request before looking at accept, so refused ones are listed too. With accept
    // false the result has ok false, an empty savedTo whatever the field holds, and the error
    // "refused"; with accept true the error is left as ShareResult sets it up.
    engine::ShareResult Share(const engine::ShareRequest& r) override {
        requests.push_back(r);
        engine::ShareResult res;
        res.ok = accept;
        res.savedTo = accept ? savedTo : "";
        if (!accept) res.error = "refused";
        return res;
    }
    std::vector<engine::ShareRequest> requests;
    bool accept = true;
    std::string savedTo;  // what the platform reports as where the picture is
};

// Every backend headless. The pointers stay owned by the Platform.
struct Handles {
    // These plain pointers dangle once the owning Platform is destroyed, so it must outlive every
    // use of them.
    Input* input;
    Renderer* renderer;
    Audio* audio;
    Prefs* prefs;
    Files* files;
    Clock* clock;
    Http* http;
    Device* device;
    App* app;
    ShareSink* share;
    Ads* ads;
    VideoAds* videoAds;
};
// Pass a Handles to get at the concrete objects, or leave it null when the engine interfaces are
// enough.
engine::Platform MakePlatform(Handles* handles = nullptr);

}  // namespace headless

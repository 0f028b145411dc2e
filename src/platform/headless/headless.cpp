/*
 * Stands in for a real platform by keeping input, sound, settings, files and requests in memory,
 * where the calling code can set and inspect them. Events and answers are queued first and take
 * effect at a step the caller makes: BeginFrame publishes input, Tick runs sounds down, Poll
 * delivers HTTP results and FinishCaptures ends held-back screenshots. MakePlatform builds one of
 * each part, hands ownership to the returned Platform and can give out plain pointers for steering
 * them.
 */
#include "platform/headless/headless.h"

#include <algorithm>

namespace headless {

// ---- input -------------------------------------------------------------------------

void Input::BeginFrame() {
    // The order around held_ matters: it is set before being copied and cleared after, so the
    // frame of a release still reports the pointer as held. Press, move and release in three
    // frames give held in all three and not in the fourth; a Tap gives down, held and up in a
    // single frame.
    engine::InputState s = next_;
    if (s.pointerDown) held_ = true;
    s.pointerHeld = held_;
    if (s.pointerUp) held_ = false;
    if (!s.pointerDown && !s.pointerUp && !next_.pointerHeld)
        s.pointerPosition = next_.pointerPosition;
    // next_ starts empty each frame, so without this an unfinished composition would vanish in the
    // first frame that brings no news of it.
    if (!composing_) s.composition = state_.composition;
    state_ = s;
    // Down and up last one frame, but the pointer stays where it was last put instead of jumping
    // back to the default position.
    engine::Vec2 keep = next_.pointerPosition;
    next_ = {};
    next_.pointerPosition = keep;
    composing_ = false;
}

// Both edges fall into the same frame, so code that waits for a release sees it together with the
// press.
void Input::Tap(engine::Vec2 p) {
    next_.pointerDown = next_.pointerUp = true;
    next_.pointerPosition = p;
}
void Input::PressAt(engine::Vec2 p) {
    next_.pointerDown = true;
    next_.pointerPosition = p;
}
void Input::MoveTo(engine::Vec2 p) {
    next_.pointerPosition = p;
}
void Input::ReleaseAt(engine::Vec2 p) {
    next_.pointerUp = true;
    next_.pointerPosition = p;
}

// ---- audio -------------------------------------------------------------------------

engine::VoiceId Audio::CreateVoice() {
    // Ids only count up, so the id of a destroyed voice does not come to mean a newer one.
    voices_[next_] = {};
    return next_++;
}
void Audio::DestroyVoice(engine::VoiceId v) {
    voices_.erase(v);
}
// An unknown voice is ignored and not logged. Playing on a busy voice starts it over with the new
// clip, while its count of plays goes on.
void Audio::Play(engine::VoiceId v, const engine::AudioClip& clip, float pitch, float volume,
                 bool loop) {
    auto it = voices_.find(v);
    if (it == voices_.end()) return;
    Voice& voice = it->second;
    voice.clip = clip;
    voice.pitch = pitch;
    voice.volume = volume;
    voice.loop = loop;
    voice.playing = true;
    // Pitch shortens the clip: 2 seconds at pitch 2 last 1 second. The floor of 0.01 avoids
    // dividing by zero, so pitch 0 makes the same clip last 200 seconds. With no clip the time is
    // 0, and a voice that does not loop ends at the next Tick.
    voice.left = clip ? clip->Seconds() / std::max(0.01f, pitch) : 0;
    ++voice.plays;
    ++totalPlays;
    playLog.emplace_back(v, clip ? clip->name : "");
}
void Audio::Stop(engine::VoiceId v) {
    if (auto it = voices_.find(v); it != voices_.end()) it->second.playing = false;
}
bool Audio::IsPlaying(engine::VoiceId v) const {
    auto it = voices_.find(v);
    return it != voices_.end() && it->second.playing;
}
void Audio::SetVolume(engine::VoiceId v, float volume) {
    if (auto it = voices_.find(v); it != voices_.end()) it->second.volume = volume;
}
// The time left is not worked out again, so a clip already playing still ends when Play said it
// would.
void Audio::SetPitch(engine::VoiceId v, float pitch) {
    if (auto it = voices_.find(v); it != voices_.end()) it->second.pitch = pitch;
}
// Sounds end only as the caller passes time in here; a looping voice plays on until Stop or a new
// Play.
void Audio::Tick(float dt) {
    for (auto& [id, v] : voices_) {
        if (!v.playing || v.loop) continue;
        v.left -= dt;
        if (v.left <= 0) v.playing = false;
    }
}
const Audio::Voice* Audio::voice(engine::VoiceId v) const {
    auto it = voices_.find(v);
    return it == voices_.end() ? nullptr : &it->second;
}

// ---- prefs -------------------------------------------------------------------------

int Prefs::GetInt(std::string_view key) const {
    // Each getter looks only among values of its own kind: a key stored as an int reads as 0
    // through GetFloat, just as a missing key does. HasKey looks at all three kinds.
    auto it = ints_.find(key);
    return it == ints_.end() ? 0 : it->second;
}
float Prefs::GetFloat(std::string_view key) const {
    auto it = floats_.find(key);
    return it == floats_.end() ? 0.f : it->second;
}
std::string Prefs::GetString(std::string_view key) const {
    auto it = strings_.find(key);
    return it == strings_.end() ? std::string() : it->second;
}
bool Prefs::HasKey(std::string_view key) const {
    return ints_.count(key) || floats_.count(key) || strings_.count(key);
}
// Values the key has in other kinds stay; a caller wanting one kind per key calls DeleteKey first,
// as FilePrefs does.
void Prefs::SetInt(std::string_view key, int v) {
    ints_[std::string(key)] = v;
}
void Prefs::SetFloat(std::string_view key, float v) {
    floats_[std::string(key)] = v;
}
void Prefs::SetString(std::string_view key, std::string_view v) {
    strings_[std::string(key)] = std::string(v);
}
void Prefs::DeleteKey(std::string_view key) {
    // Searching with the string_view avoids building a std::string, and a key that is absent is
    // simply skipped.
    if (auto it = ints_.find(key); it != ints_.end()) ints_.erase(it);
    if (auto it = floats_.find(key); it != floats_.end()) floats_.erase(it);
    if (auto it = strings_.find(key); it != strings_.end()) strings_.erase(it);
}

// ---- files -------------------------------------------------------------------------

std::optional<std::string> Files::ReadText(const std::string& path) const {
    auto it = files.find(path);
    if (it == files.end()) return std::nullopt;
    return it->second;
}
bool Files::WriteText(const std::string& path, std::string_view text) {
    // A non-empty failWrites makes writes fail; UpdateText also hands its text back as the error.
    if (!failWrites.empty()) return false;
    files[path] = std::string(text);
    return true;
}
bool Files::UpdateText(const std::string& path, const Change& change, std::string& error,
                       std::string* asideName) {
    std::optional<std::string> current = ReadText(path);
    engine::FileChange c = change(current);
    // Keep is answered before failWrites is looked at, as nothing is written and so nothing can
    // fail.
    if (c.kind == engine::FileChange::Kind::Keep) return true;
    if (!failWrites.empty()) {
        error = failWrites;
        return false;
    }
    if (c.kind == engine::FileChange::Kind::SetAsideAndWrite && current) {
        // The first aside name is ".damaged-1"; if that is taken, ".damaged-2" follows, so earlier
        // copies survive.
        std::string aside = path + ".damaged-1";
        for (int i = 2; files.count(aside); ++i) aside = path + ".damaged-" + std::to_string(i);
        files[aside] = *current;
        if (asideName) *asideName = aside;
    }
    files[path] = std::move(c.text);
    return true;
}
std::string Files::Join(std::string_view a, std::string_view b) const {
    if (a.empty()) return std::string(b);
    std::string s(a);
    if (s.back() != '/') s += '/';
    return s + std::string(b);
}

// ---- http --------------------------------------------------------------------------

std::string Http::Request::Field(const std::string& name) const {
    // The first field of that name wins. A missing field and an empty one both give an empty
    // string.
    for (auto& [k, v] : fields)
        if (k == name) return v;
    return {};
}

engine::Pending<engine::HttpResult> Http::PostForm(const std::string& url,
                                                   const engine::FormFields& fields) {
    auto state = std::make_shared<engine::PendingState<engine::HttpResult>>();
    sent.push_back({url, fields, state});
    // Even an automatic answer is only queued, so the caller gets its Pending back before the
    // result arrives with Poll. Requests are remembered by their index in sent, which stays right
    // as sent grows.
    if (autoReply)
        ready_.emplace_back(sent.size() - 1, autoReply(sent.back()));
    else
        open_.push_back(sent.size() - 1);
    return {state};
}

void Http::Poll() {
    for (auto& [i, r] : ready_) sent[i].state->Complete(std::move(r));
    ready_.clear();
}

// Answers the oldest open request first and does nothing when none is open. The result reaches the
// caller at the next Poll.
void Http::Reply(engine::HttpResult r) {
    if (open_.empty()) return;
    ready_.emplace_back(open_.front(), std::move(r));
    open_.pop_front();
}
void Http::ReplyOk(const std::string& body) {
    Reply({true, 200, body, ""});
}
void Http::Fail(const std::string& error) {
    // Status 0 stands for a request that got no HTTP response at all.
    Reply({false, 0, "", error});
}

// ---- app ---------------------------------------------------------------------------

void App::CaptureScreenshot(const std::string& fileName, std::function<void(bool)> done) {
    captures.push_back(fileName);
    // A held-back capture is stored even without a callback; FinishCaptures skips the empty ones.
    if (captureWaits) {
        waitingCaptures_.push_back(std::move(done));
    } else if (done) {
        done(captureWorks);
    }
}

void App::FinishCaptures() {
    // The list is taken out first, so a callback that asks for another capture adds to a fresh
    // list, to be finished by the next call, and does not disturb this loop. captureWorks is read
    // now, not when the capture was asked for.
    auto waiting = std::move(waitingCaptures_);
    waitingCaptures_.clear();
    for (auto& d : waiting)
        if (d) d(captureWorks);
}

engine::Platform MakePlatform(Handles* h) {
    engine::Platform p;
    auto input = std::make_unique<Input>();
    auto renderer = std::make_unique<Renderer>();
    auto audio = std::make_unique<Audio>();
    auto prefs = std::make_unique<Prefs>();
    auto files = std::make_unique<Files>();
    auto clock = std::make_unique<Clock>();
    auto http = std::make_unique<Http>();
    auto device = std::make_unique<Device>();
    auto app = std::make_unique<App>();
    auto share = std::make_unique<ShareSink>();
    auto ads = std::make_unique<Ads>();
    auto videoAds = std::make_unique<VideoAds>();
    // The pointers must be taken before the moves below empty these locals. Moving a unique_ptr
    // leaves its object in place, so they stay good as long as the Platform keeps its parts. The
    // order here has to match the fields of Handles.
    if (h)
        *h = {input.get(), renderer.get(), audio.get(), prefs.get(), files.get(), clock.get(),
              http.get(),  device.get(),   app.get(),   share.get(), ads.get(),   videoAds.get()};
    p.input = std::move(input);
    p.renderer = std::move(renderer);
    p.audio = std::move(audio);
    p.prefs = std::move(prefs);
    p.files = std::move(files);
    p.clock = std::move(clock);
    p.http = std::move(http);
    p.device = std::move(device);
    p.app = std::move(app);
    p.share = std::move(share);
    p.ads = std::move(ads);
    p.videoAds = std::move(videoAds);
    return p;
}

}  // namespace headless

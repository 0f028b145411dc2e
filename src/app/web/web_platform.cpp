/*
 * Assembles the set of backends the game runs on in a browser tab, and keeps the files in memory
 * in step with IndexedDB. MakePlatform creates the backends and hands the Renderer back to its
 * caller as well. Writes through Files and Prefs go to the one DataFolder, which changes the file
 * in memory first and then asks the page to save it; the page answers through skarnel_fs_merge,
 * where this tab's copy and the stored one are brought together. Http answers, the quit request
 * and screenshot callbacks are likewise parked until Poll, TakeQuit or FinishCapture collects
 * them.
 */
#include "app/web/web_platform.h"

#include <emscripten.h>
#include <emscripten/fetch.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <set>
#include <vector>

#include "content/ad_texts.h"
#include "content/ads_content.h"
#include "engine/log.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/desktop_ads.h"
#include "platform/openal/openal_audio.h"
#include "platform/web/data_merge.h"
#include "platform/web/web_js.h"
#include "platform/web/web_renderer.h"

namespace web {
namespace {

// Takes over a string that the page allocated on the C heap: it is copied and then freed, so the
// pointer must not be used afterwards. Null gives an empty string, and freeing null does nothing.
std::string TakeString(char* p) {
    std::string s = p ? p : "";
    std::free(p);
    return s;
}

class Input : public engine::IInput {
  public:
    Input() { skarnel_setup(); }
    void BeginFrame() override {
        int v[14] = {};
        // The page fills the fourteen numbers and returns the typed text in one call. The text is
        // taken even when no field is being edited, because the buffer has to be freed either way.
        std::string typed = TakeString(skarnel_input_frame(v));
        engine::InputState& s = state_;
        // Starting from an empty state keeps last frame's text from lingering, since textTyped is
        // set only while typing_ is true.
        s = {};
        s.pointerDown = v[0] != 0;
        s.pointerUp = v[1] != 0;
        s.pointerHeld = v[2] != 0;
        // Positions arrive as whole sixteenths, which keeps fractions in an integer array: 1000
        // becomes 62.5.
        s.pointerPosition = {float(v[3]) / 16.f, float(v[4]) / 16.f};
        s.backDown = v[5] != 0;
        s.wheel = float(v[6]);
        s.backspaces = v[7];
        s.enterDown = v[8] != 0;
        s.focusStep = v[9];
        s.arrowX = v[10];
        s.arrowY = v[11];
        s.spaceDown = v[12] != 0;
        s.pageStep = v[13];
        if (typing_) s.textTyped = std::move(typed);
    }
    const engine::InputState& state() const override { return state_; }
    void StartTextInput() override {
        typing_ = true;
        skarnel_text_input(1);
    }
    void StopTextInput() override {
        typing_ = false;
        skarnel_text_input(0);
    }

  private:
    engine::InputState state_;
    bool typing_ = false;
};

// Form posts through emscripten_fetch. The browser answers between frames;
// the answers wait in a queue until the frame loop polls, as the desktop's do.
class Http : public engine::IHttp {
  public:
    engine::Pending<engine::HttpResult> PostForm(const std::string& url,
                                                 const engine::FormFields& fields) override {
        // The state is shared by the Pending given to the caller and the Request, so the answer
        // still has somewhere to go if the caller drops its half.
        auto state = std::make_shared<engine::PendingState<engine::HttpResult>>();
        // The request lives on the heap because the fetch goes on after PostForm returns and reads
        // the body through a bare pointer. Done deletes it, whether the fetch succeeded or failed.
        auto* req = new Request{this, state, Encode(fields)};
        emscripten_fetch_attr_t attr;
        emscripten_fetch_attr_init(&attr);
        std::strcpy(attr.requestMethod, "POST");
        attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
        attr.requestData = req->body.data();
        attr.requestDataSize = req->body.size();
        attr.requestHeaders = kHeaders;
        attr.timeoutMSecs = 15000;
        attr.userData = req;
        attr.onsuccess = Done;
        attr.onerror = Done;
        // Counted before the fetch starts and taken off in Poll, not in Done. An answer that has
        // arrived but still waits in done_ is therefore in flight for InFlight.
        ++inFlight_;
        emscripten_fetch(&attr, url.c_str());
        return {state};
    }
    void Poll() override {
        while (!done_.empty()) {
            // The entry leaves the queue and the count before Complete runs, so code that Complete
            // sets off finds both already up to date and may post again.
            auto [state, result] = std::move(done_.front());
            done_.pop_front();
            --inFlight_;
            state->Complete(std::move(result));
        }
    }
    size_t InFlight() const override { return inFlight_; }

  private:
    struct Request {
        Http* http;
        std::shared_ptr<engine::PendingState<engine::HttpResult>> state;
        std::string body;
    };
    static constexpr const char* kHeaders[] = {
        "Content-Type", "application/x-www-form-urlencoded; charset=utf-8", nullptr};

    // Percent-encodes each key and value and joins them as key=value pairs with '&'. Bytes outside
    // the unreserved set become two hex digits: a space, 0x20, gives hex[2] and hex[0], so "a b"
    // is sent as "a%20b". Text in UTF-8 is encoded byte by byte.
    static std::string Encode(const engine::FormFields& fields) {
        static const char* hex = "0123456789ABCDEF";
        std::string out;
        for (const auto& [k, v] : fields) {
            if (!out.empty()) out += '&';
            for (const std::string* s : {&k, &v}) {
                // Unsigned, so that bytes from 0x80 up stay positive: a negative value would be
                // out of range for isalnum and for the index into hex.
                for (unsigned char c : *s) {
                    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
                        out += char(c);
                    } else {
                        out += '%';
                        out += hex[c >> 4];
                        out += hex[c & 15];
                    }
                }
                // Compares addresses, not text, so a value equal to its key does not get a second
                // '='.
                if (s == &k) out += '=';
            }
        }
        return out;
    }

    // Serves as both the success and the error callback. It only queues the result; the game hears
    // of it when Poll runs. Status 0 means that no HTTP answer came at all, which gets its own
    // wording.
    static void Done(emscripten_fetch_t* f) {
        auto* req = static_cast<Request*>(f->userData);
        engine::HttpResult r;
        r.status = f->status;
        r.text.assign(f->data ? f->data : "", size_t(f->numBytes));
        r.ok = f->status >= 200 && f->status < 300;
        if (!r.ok)
            r.error = f->status == 0 ? std::string("the service did not answer")
                                     : "HTTP status " + std::to_string(f->status);
        req->http->done_.emplace_back(req->state, std::move(r));
        emscripten_fetch_close(f);
        delete req;
    }

    std::deque<
        std::pair<std::shared_ptr<engine::PendingState<engine::HttpResult>>, engine::HttpResult>>
        done_;
    size_t inFlight_ = 0;
};

// What this tab last knew IndexedDB to hold of each data file it wrote or
// heard of, so that a save can tell this tab's changes from another's.
class DataFolder {
  public:
    // One folder for the whole tab: Files, Prefs, Device and the page's exported calls must share
    // the same record of bases for a merge to be right.
    static DataFolder& Get() {
        static DataFolder folder;
        return folder;
    }

    // Makes `write` on the file in memory at once, so the game sees it, and
    // has the file saved when it changed.
    void Write(const std::string& path, const std::function<void()>& write) {
        std::optional<std::string> before = desktop::ReadFile(path);
        // Only the first write to a path sets its base. Later writes leave it alone, so the base
        // stays at the last state known to be stored and Merge can see all changes made since.
        base_.try_emplace(path, before);
        write();
        // Compares contents rather than trusting the write, so one that fails or puts back the
        // same text causes no save.
        if (desktop::ReadFile(path) != before) Save(path);
    }
    // Before a write made outside Write.
    void Touch(const std::string& path) { base_.try_emplace(path, desktop::ReadFile(path)); }
    void Save(const std::string& path) { skarnel_fs_save(path.c_str()); }
    // Saves the copies of damaged files that were set aside in memory as
    // they were read. A file set aside that way is still what IndexedDB
    // holds under its own name: the first write over it is no news to keep.
    void SaveAsides(const std::string& dir) {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
            const std::string path = entry.path().string();
            const size_t mark = path.find(".damaged-");
            if (mark == std::string::npos) continue;
            Save(path);
            // The name up to the mark is the file the copy came from: "/data/x.damaged-1" gives
            // "/data/x". If that file is gone from memory and has no base yet, the damaged text
            // becomes its base.
            const std::string original = path.substr(0, mark);
            if (!base_.count(original) && !desktop::ReadFile(original))
                base_.emplace(original, desktop::ReadFile(path));
        }
    }

    // Under the file's lock, with what IndexedDB holds: brings both tabs'
    // changes together in memory; true when the result is to be stored.
    bool Merge(const std::string& path, const std::optional<std::string>& theirs) {
        const std::optional<std::string> ours = desktop::ReadFile(path);
        auto known = base_.find(path);
        // A path never written or touched here has no base, so the copy in memory stands in for
        // it: this tab then counts as having changed nothing.
        const std::optional<std::string> base = known == base_.end() ? ours : known->second;
        const bool isPrefs = prefs_ && path == prefs_->path();
        static const std::set<std::string> none;
        // Only the preferences file has keys that add up, so other files are resolved with the
        // empty set.
        const Resolution r = Resolve(base, ours, theirs, isPrefs ? totals_ : none);
        switch (r.kind) {
            case Resolution::Kind::Nothing:
                base_[path] = ours;
                return false;
            case Resolution::Kind::TakeTheirs:
                // A failed write returns before base_ is updated, so the next merge compares
                // against the same base again. The result is false even on success, because
                // IndexedDB already holds this text.
                if (!Replace(path, r.text, isPrefs)) return false;
                base_[path] = r.text;
                if (isPrefs) prefs_->Refresh();
                return false;
            case Resolution::Kind::SaveOurs:
                // The damaged stored copy is put aside before this tab's version is reported for
                // storing over it.
                if (r.theirsDamaged) KeepAside(path, *theirs);
                base_[path] = ours;
                // With no file in memory there is nothing to store, so the answer is false.
                return ours.has_value();
            case Resolution::Kind::SaveMerged:
                if (!Replace(path, r.text, isPrefs)) return false;
                base_[path] = r.text;
                // The file was replaced without going through FilePrefs, so the preferences object
                // has to be told to refresh.
                if (isPrefs) prefs_->Refresh();
                return true;
        }
        return false;
    }

    void SetPrefs(desktop::FilePrefs* prefs) { prefs_ = prefs; }
    // A preference that counts up (kills, time played): two tabs' additions
    // both count.
    void AddTotal(std::string_view key) { totals_.emplace(key); }

  private:
    static bool Replace(const std::string& path, const std::string& text, bool secret) {
        std::string error;
        // The preferences are written with mode 0600, readable by their owner only; other data
        // files get 0644.
        if (desktop::WriteFileAtomic(path, text, error, secret ? 0600 : 0644)) return true;
        engine::Log::Error("Could not write " + path + ": " + error);
        return false;
    }
    void KeepAside(const std::string& path, const std::string& theirs) {
        const std::string aside = desktop::AsideName(path);
        std::string error;
        // Failing to keep the damaged copy is logged but does not stop the merge: this tab's copy
        // is stored either way.
        if (!desktop::WriteFileAtomic(aside, theirs, error)) {
            const std::string why = " in IndexedDB is damaged and could not be kept aside (";
            engine::Log::Error("Saved data: " + path + why + error +
                               "); this tab's copy replaces it");
            return;
        }
        engine::Log::Error("Saved data: " + path + " in IndexedDB is damaged; kept as " + aside +
                           ", this tab's copy replaces it");
        // The copy is a new file in memory, so it needs a save of its own; the merge under way
        // covers only the original path.
        Save(aside);
    }

    std::map<std::string, std::optional<std::string>> base_;
    desktop::FilePrefs* prefs_ = nullptr;
    std::set<std::string> totals_;
};

// The data folder's files and preferences as on the desktop, in memory, each
// change saved to IndexedDB through the DataFolder.
class Files : public desktop::DiskFiles {
  public:
    Files() : DiskFiles(kDataDir) {}
    bool WriteText(const std::string& path, std::string_view text) override {
        bool ok = false;
        DataFolder::Get().Write(path, [&] { ok = DiskFiles::WriteText(path, text); });
        return ok;
    }
    bool UpdateText(const std::string& path, const Change& change, std::string& error,
                    std::string* asideName) override {
        bool ok = false;
        std::string aside;
        // The name of a set-aside copy is always asked for, even when the caller passes no
        // asideName, because that copy must be saved as well. Write saves only the path it was
        // given.
        DataFolder::Get().Write(path,
                                [&] { ok = DiskFiles::UpdateText(path, change, error, &aside); });
        if (!aside.empty()) DataFolder::Get().Save(aside);
        if (asideName) *asideName = aside;
        return ok;
    }
};

class Prefs : public desktop::FilePrefs {
  public:
    // Merge recognises the preferences file through this pointer and refreshes the object after
    // replacing the file. The destructor clears it, so no merge reaches a destroyed object.
    Prefs() : FilePrefs(kDataDir) { DataFolder::Get().SetPrefs(this); }
    ~Prefs() override { DataFolder::Get().SetPrefs(nullptr); }
    void SetInt(std::string_view key, int v) override {
        Write([&] { FilePrefs::SetInt(key, v); });
    }
    void SetFloat(std::string_view key, float v) override {
        Write([&] { FilePrefs::SetFloat(key, v); });
    }
    void SetString(std::string_view key, std::string_view v) override {
        Write([&] { FilePrefs::SetString(key, v); });
    }
    void DeleteKey(std::string_view key) override {
        Write([&] { FilePrefs::DeleteKey(key); });
    }
    void UpdateInt(std::string_view key, const std::function<int(int)>& change) override {
        // The key is marked before the write, so that a merge following this write already treats
        // it as a total. The plain setters mark nothing: they state a value, not an addition.
        DataFolder::Get().AddTotal(key);
        Write([&] { FilePrefs::UpdateInt(key, change); });
    }
    void UpdateFloat(std::string_view key, const std::function<float(float)>& change) override {
        DataFolder::Get().AddTotal(key);
        Write([&] { FilePrefs::UpdateFloat(key, change); });
    }

    // Emscripten's flock locks nothing; the page keeps claims among tabs.
    std::shared_ptr<void> TryClaim(std::string_view task) override {
        std::string name(task);
        const int got = skarnel_claim(name.c_str());
        if (got == 0) return nullptr;
        if (got < 0) return FilePrefs::TryClaim(task);  // no storage: this tab goes on alone
        return std::shared_ptr<void>(new std::string(std::move(name)), [](void* p) {
            auto* held = static_cast<std::string*>(p);
            skarnel_release(held->c_str());
            delete held;
        });
    }

  private:
    void Write(const std::function<void()>& write) { DataFolder::Get().Write(path(), write); }
};

class Device : public engine::IDevice {
  public:
    Device() {
        // "pl-PL" reads as the locale "pl_PL" does on the desktop.
        std::string lang = TakeString(skarnel_string(0));
        for (char& c : lang)
            if (c == '-') c = '_';
        language_ = desktop::LanguageFromLocale(lang);
        // UniqueId runs inside Write so that an id file it creates or replaces is saved to
        // IndexedDB. If the file stays as it was, nothing is saved.
        DataFolder::Get().Write(std::string(kDataDir) + "/device-id",
                                [&] { id_ = desktop::UniqueId(kDataDir); });
        touch_ = skarnel_touch_device() != 0;
    }
    std::string SystemLanguage() const override { return language_.language; }
    std::string CultureCode() const override { return language_.culture; }
    std::string UniqueIdentifier() const override { return id_; }
    std::string Model() const override { return "Browser"; }
    std::string DeviceType() const override { return touch_ ? "Handheld" : "Desktop"; }
    std::string OperatingSystem() const override { return "Web"; }

  private:
    desktop::LocaleLanguage language_;
    std::string id_;
    bool touch_ = false;
};

// Set by App::Quit and cleared by TakeQuit. A function-local static lets both reach it without App
// having to be passed around.
bool& QuitAsked() {
    static bool asked = false;
    return asked;
}

// Callbacks of screenshots still being written, by token. RememberCapture adds them and
// FinishCapture removes them.
std::map<int, std::function<void(bool)>>& Captures() {
    static std::map<int, std::function<void(bool)>> m;
    return m;
}

class App : public engine::IAppServices {
  public:
    explicit App(Renderer* r) : renderer_(r) {}
    void OpenURL(const std::string& url) override { skarnel_open_url(url.c_str()); }
    // A page is closed by its player, not by the game: the menu's Quit
    // leaves to the title, as closing and opening the game again would.
    void Quit() override { QuitAsked() = true; }
    bool quitRequested() const override { return false; }
    void CaptureScreenshot(const std::string& fileName) override {
        CaptureScreenshot(fileName, nullptr);
    }
    void CaptureScreenshot(const std::string& fileName, std::function<void(bool)> done) override {
        // Relative names go into the data folder, so "shot.png" becomes "/data/shot.png". Absolute
        // and empty names pass through unchanged.
        std::string path = fileName.empty() || fileName[0] == '/'
                               ? fileName
                               : std::string(kDataDir) + "/" + fileName;
        renderer_->CaptureNext(path, std::move(done));
    }
    bool IsMobilePlatform() const override { return skarnel_touch_device() != 0; }
    bool IsEditor() const override { return false; }

  private:
    // Not owned: the platform holds the renderer, which must outlive calls made through here.
    Renderer* renderer_;
};

class ShareSheet : public engine::IShare {
  public:
    engine::ShareResult Share(const engine::ShareRequest& r) override {
        engine::ShareResult out;
        int how = skarnel_share(r.filePath.c_str(), r.mimeType.c_str(), r.subject.c_str());
        out.ok = how != 0;
        if (!out.ok) out.error = "the picture could not be read";
        return out;
    }
};

}  // namespace

bool TakeQuit() {
    const bool asked = QuitAsked();
    QuitAsked() = false;
    return asked;
}

void RememberCapture(int token, std::function<void(bool)> done) {
    if (done) Captures()[token] = std::move(done);
}

void FinishCapture(int token, bool ok) {
    auto it = Captures().find(token);
    if (it == Captures().end()) return;
    // The callback is moved out and erased before it runs, so it may ask for another screenshot
    // without upsetting the map, and a second finish for the same token does nothing.
    auto done = std::move(it->second);
    Captures().erase(it);
    done(ok);
}

engine::Platform MakePlatform(Renderer*& renderer) {
    engine::Platform p;
    auto r = std::make_unique<Renderer>();
    // The bare pointer is taken before ownership moves into the platform below. It stays valid
    // only while the platform keeps this renderer.
    renderer = r.get();
    p.input = std::make_unique<Input>();
    p.app = std::make_unique<App>(renderer);
    p.renderer = std::move(r);
    p.audio = openal::CreateAudio();
    p.prefs = std::make_unique<Prefs>();
    p.files = std::make_unique<Files>();
    p.clock = std::make_unique<desktop::SystemClock>();
    p.http = std::make_unique<Http>();
    p.device = std::make_unique<Device>();
    // The settings and the installation id set a damaged file aside as they
    // read it, before any write: those copies are kept in IndexedDB too.
    DataFolder::Get().SaveAsides(kDataDir);
    p.share = std::make_unique<ShareSheet>();
    // The maker's own campaigns are the ad networks, as on the desktop.
    desktop::HouseAdSettings ads;
    for (const content::HouseCampaign& c : content::HouseCampaigns())
        ads.campaigns.push_back({c.sprite, c.link, c.captionKey});
    ads.translate = [](const std::string& key) { return content::AdText(key); };
    // The banner network and the video ads share one HouseAds, and with it the same campaigns and
    // translations.
    std::shared_ptr<desktop::HouseAds> house = desktop::MakeHouseAds(std::move(ads));
    p.ads = std::make_unique<desktop::HouseAdNetwork>(house);
    p.videoAds = std::make_unique<desktop::HouseVideoAds>(house);
    return p;
}

PageOptions ParseQuery(const std::string& query, bool (*knownScene)(const std::string&)) {
    PageOptions out;
    // Undoes form encoding: '+' becomes a space and "%2B" a plus sign. A '%' without two hex
    // digits after it is kept as it stands, so "50%" survives, and stoi never sees text it would
    // throw on.
    auto decode = [](std::string_view s) {
        std::string r;
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '+') {
                r += ' ';
            } else if (s[i] == '%' && i + 2 < s.size() && std::isxdigit((unsigned char)s[i + 1]) &&
                       std::isxdigit((unsigned char)s[i + 2])) {
                r += char(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
                i += 2;
            } else {
                r += s[i];
            }
        }
        return r;
    };
    std::string_view q = query;
    if (!q.empty() && q[0] == '?') q.remove_prefix(1);
    while (!q.empty()) {
        size_t amp = q.find('&');
        // The query is split at '&' and '=' before anything is decoded, so "%26" inside a value
        // becomes an ampersand without ending the pair.
        std::string_view pair = q.substr(0, amp);
        q = amp == std::string_view::npos ? std::string_view() : q.substr(amp + 1);
        if (pair.empty()) continue;
        size_t eq = pair.find('=');
        std::string name = decode(pair.substr(0, eq));
        // A name without '=' has an empty value, which is why a bare "?autoplay" switches autoplay
        // on below.
        std::string value = eq == std::string_view::npos ? "" : decode(pair.substr(eq + 1));
        auto ignored = [&] {
            skarnel_console(("skarnel: ignoring " + name + "=" + value).c_str(), 0);
        };
        if (name == "lang") {
            if (value == "EN" || value == "PL" || value == "ZH" || value == "JA" || value == "DE")
                out.lang = value;
            else
                ignored();
            continue;
        }
        if (name == "autoplay") {
            if (value.empty() || value == "1" || value == "true")
                out.options.autoplay = true;
            else if (value != "0" && value != "false")
                ignored();
            continue;
        }
        // Only these five names reach the option parser; any other is reported here, even if the
        // command line would know it.
        if (name != "scene" && name != "mode" && name != "difficulty" && name != "accuracy" &&
            name != "seed") {
            ignored();
            continue;
        }
        if (name == "scene" && !knownScene(value)) {
            ignored();
            continue;
        }
        // Each value through the desktop's own reading of its option.
        std::string flag = "--" + name;
        // Looks like a command line of one option, with the program's name first. Parsing each
        // pair by itself means a bad value costs only that pair. The strings behind flag and value
        // must live until the call returns.
        std::vector<char*> argv = {const_cast<char*>("skarnel"), flag.data(), value.data()};
        std::string error;
        std::optional<app::Options> one = app::ParseOptions(3, argv.data(), error);
        if (!one) {
            ignored();
            continue;
        }
        // Only the field that was named is copied, since the others in `one` were not asked for
        // and would overwrite what earlier pairs set.
        if (name == "scene") out.options.scene = one->scene;
        if (name == "mode") out.options.mode = one->mode;
        if (name == "difficulty") out.options.difficulty = one->difficulty;
        if (name == "accuracy") out.options.accuracy = one->accuracy;
        if (name == "seed") out.options.seed = one->seed;
    }
    return out;
}

}  // namespace web

extern "C" {
// A turn of a data file's save, from the page: `theirs` is IndexedDB's copy
// (has == 0: none). 1 when the file in memory is to be stored.
EMSCRIPTEN_KEEPALIVE int skarnel_fs_merge(const char* path, const char* theirs, int size, int has) {
    // Empty and missing are kept apart: with has set and size 0 the stored file exists but is
    // empty. The explicit size also keeps zero bytes inside the data.
    std::optional<std::string> t;
    if (has) t.emplace(theirs, size_t(size));
    return web::DataFolder::Get().Merge(path, t) ? 1 : 0;
}
// The page is about to write the file itself (a screenshot).
EMSCRIPTEN_KEEPALIVE void skarnel_fs_touch(const char* path) {
    // Records the contents before the page overwrites them, so the next merge sees the new picture
    // as this tab's change. A base already known is left alone.
    web::DataFolder::Get().Touch(path);
}
}

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>

#include "engine/log.h"
#include "platform/desktop/desktop.h"

namespace desktop {
namespace {
using nlohmann::json;

// JSON has no text for these; they are kept as strings so that the file stays
// loadable instead of turning into nulls.
json FloatToJson(float v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    return v;
}

bool FloatFromJson(const json& j, float& out) {
    if (j.is_number()) {
        out = j.get<float>();
        return true;
    }
    if (!j.is_string()) return false;
    const auto& s = j.get_ref<const std::string&>();
    if (s == "NaN")
        out = std::numeric_limits<float>::quiet_NaN();
    else if (s == "Infinity")
        out = std::numeric_limits<float>::infinity();
    else if (s == "-Infinity")
        out = -std::numeric_limits<float>::infinity();
    else
        return false;
    return true;
}

bool IntFromJson(const json& v, int& out) {
    if (!v.is_number_integer()) return false;
    if (v.is_number_unsigned()) {
        if (v.get<unsigned long long>() > unsigned(std::numeric_limits<int>::max())) return false;
    } else {
        const long long n = v.get<long long>();
        if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
            return false;
    }
    out = v.get<int>();
    return true;
}

// Every value that reads is kept; one that does not (a float among the
// integers, a number past what an int holds, an unknown section) is dropped
// alone, with a line saying which: losing the nickname and the account key
// over one odd value would cost far more. Values are never logged, as one of
// them is the account key.
bool Decode(const json& doc, std::map<std::string, int, std::less<>>& ints,
            std::map<std::string, float, std::less<>>& floats,
            std::map<std::string, std::string, std::less<>>& strings, const std::string& path,
            std::set<std::string>& logged) {
    if (!doc.is_object()) return false;
    // The file is read again before every write: each odd value is told once.
    auto drop = [&](const std::string& what) {
        if (!logged.insert(what).second) return;
        engine::Log::Error("Preferences: " + path + ": dropped " + what +
                           ", which does not read as its kind");
    };
    for (const auto& [section, members] : doc.items()) {
        if (!members.is_object() ||
            (section != "ints" && section != "floats" && section != "strings")) {
            drop("the section \"" + section + "\"");
            continue;
        }
        for (const auto& [k, v] : members.items()) {
            int i = 0;
            float f = 0;
            if (section == "ints" && IntFromJson(v, i))
                ints[k] = i;
            else if (section == "floats" && FloatFromJson(v, f))
                floats[k] = f;
            else if (section == "strings" && v.is_string())
                strings[k] = v.get<std::string>();
            else
                drop("\"" + k + "\" of \"" + section + "\"");
        }
    }
    return true;
}

}  // namespace

FilePrefs::FilePrefs(std::string dataDir, bool finishInBackground)
    : dir_(std::move(dataDir)), background_(finishInBackground) {
    path_ = (std::filesystem::path(dir_) / kFileName).string();
    std::error_code ec;
    std::filesystem::create_directories(dir_, ec);
    RemoveStaleTemps(dir_);
    Load();
}

FilePrefs::~FilePrefs() {
    AwaitWrite();
}

void FilePrefs::AwaitWrite() {
    if (!writer_.joinable()) return;
    writer_.join();
    Written(writerOk_, writerError_);
}

void FilePrefs::Written(bool ok, const std::string& error) {
    if (ok) {
        writeErrorLogged_ = false;
        unsaved_ = false;
        return;
    }
    unsaved_ = true;
    if (!writeErrorLogged_) {
        writeErrorLogged_ = true;
        engine::Log::Error("Preferences: cannot write " + path_ + " (" + error +
                           "); changes are kept in memory");
    }
}

bool FilePrefs::MayBeThere() const {
    // Reading alone makes no file, not even the lock's. A first write that
    // another copy (or this one's writer) is finishing holds the lock, whose
    // file is there before the settings' own.
    std::error_code ec;
    auto missing = [&](const std::string& p) {
        return std::filesystem::status(p, ec).type() == std::filesystem::file_type::not_found;
    };
    return !missing(path_) || !missing(LockPathFor(path_));
}

void FilePrefs::Load() {
    if (!MayBeThere()) return;
    FileLock lock(path_);
    Reload(/*atStart=*/true);
}

bool FilePrefs::Reload(bool atStart) {
    std::error_code ec;
    const auto status = std::filesystem::status(path_, ec);
    if (status.type() == std::filesystem::file_type::not_found) return false;
    std::optional<std::string> text;
    if (!ec && status.type() == std::filesystem::file_type::regular) text = ReadFile(path_);
    if (!text) {
        // Whatever is there, we cannot tell what it holds: never write over it.
        readOnly_ = true;
        engine::Log::Error("Preferences: cannot read " + path_ +
                           "; changes are kept in memory only");
        return false;
    }
    std::map<std::string, int, std::less<>> ints;
    std::map<std::string, float, std::less<>> floats;
    std::map<std::string, std::string, std::less<>> strings;
    json doc = json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (!doc.is_discarded() && Decode(doc, ints, floats, strings, path_, dropLogged_)) {
        ints_ = std::move(ints);
        floats_ = std::move(floats);
        strings_ = std::move(strings);
        return true;
    }
    // At start the defaults take over; later, what this copy holds is the best there is.
    if (atStart) {
        ints_.clear();
        floats_.clear();
        strings_.clear();
    }
    const std::string aside = AsideName(path_);
    std::filesystem::rename(path_, aside, ec);
    if (ec) {
        readOnly_ = true;
        engine::Log::Error("Preferences: " + path_ + " is damaged and could not be moved aside (" +
                           ec.message() + "); changes are kept in memory only");
        return false;
    }
    engine::Log::Error("Preferences: " + path_ + " is damaged; kept as " + aside +
                       (atStart ? ", starting from defaults" : ", writing this game's settings"));
    return false;
}

void FilePrefs::Save(const std::function<void()>& change) {
    // Within a batch the file was read under its lock already: the change
    // joins the others and the batch writes them all.
    if (inBatch_ || readOnly_) {
        change();
        return;
    }
    AwaitWrite();
    auto lock = std::make_unique<FileLock>(path_);
    // Settings that could not be written last time are newer than the file.
    if (!unsaved_) Reload(/*atStart=*/false);
    const auto ints = ints_;
    const auto floats = floats_;
    const auto strings = strings_;
    change();
    if (readOnly_) return;
    // A setting given the value the file holds changes nothing: no write (and
    // no wait for the disk), which most settings made at start-up are.
    if (!unsaved_ && ints == ints_ && floats == floats_ && strings == strings_) return;
    json doc = {{"ints", json::object()}, {"floats", json::object()}, {"strings", json::object()}};
    for (const auto& [k, v] : ints_) doc["ints"][k] = v;
    for (const auto& [k, v] : floats_) doc["floats"][k] = FloatToJson(v);
    for (const auto& [k, v] : strings_) doc["strings"][k] = v;
    // Texts that are not valid UTF-8 cannot be written as JSON; replacing the
    // bad bytes beats losing the whole file.
    std::string text = doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
    // The file holds the account key: for this user's eyes only.
    if (!background_) {
        std::string error;
        const bool ok = WriteFileAtomic(path_, text, error, 0600);
        Written(ok, error);
        return;
    }
    writer_ = std::thread([this, lock = std::move(lock), text = std::move(text)]() mutable {
        writerOk_ = WriteFileAtomic(path_, text, writerError_, 0600);
        lock.reset();  // only once the file is replaced
    });
}

// A key holds one value of one kind: setting it in another kind replaces it.
void FilePrefs::SetInt(std::string_view key, int v) {
    Save([&] {
        Prefs::DeleteKey(key);
        Prefs::SetInt(key, v);
    });
}

void FilePrefs::SetFloat(std::string_view key, float v) {
    Save([&] {
        Prefs::DeleteKey(key);
        Prefs::SetFloat(key, v);
    });
}

void FilePrefs::SetString(std::string_view key, std::string_view v) {
    Save([&] {
        Prefs::DeleteKey(key);
        Prefs::SetString(key, v);
    });
}

void FilePrefs::DeleteKey(std::string_view key) {
    if (!HasKey(key)) return;
    Save([&] { Prefs::DeleteKey(key); });
}

void FilePrefs::UpdateInt(std::string_view key, const std::function<int(int)>& change) {
    Save([&] {
        const int now = Prefs::GetInt(key);
        Prefs::DeleteKey(key);
        Prefs::SetInt(key, change(now));
    });
}

void FilePrefs::UpdateFloat(std::string_view key, const std::function<float(float)>& change) {
    Save([&] {
        const float now = Prefs::GetFloat(key);
        Prefs::DeleteKey(key);
        Prefs::SetFloat(key, change(now));
    });
}

void FilePrefs::Batch(const std::function<void()>& changes) {
    if (inBatch_) {
        changes();
        return;
    }
    Save([&] {
        struct Scope {
            bool& flag;
            explicit Scope(bool& f) : flag(f) { flag = true; }
            ~Scope() { flag = false; }
        } scope(inBatch_);
        changes();
    });
}

void FilePrefs::Refresh() {
    AwaitWrite();
    // Reading the file again in a batch would undo the changes made so far.
    if (readOnly_ || unsaved_ || inBatch_ || !MayBeThere()) return;
    FileLock lock(path_);
    Reload(/*atStart=*/false);
}

std::shared_ptr<void> FilePrefs::TryClaim(std::string_view task) {
    const std::string name = path_ + "." + std::string(task) + ".claim";
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        // Nothing to share a claim through: this copy goes on alone.
        return std::make_shared<int>(0);
    }
    int r;
    do {
        r = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    if (r != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::shared_ptr<void>(new int(fd), [](void* p) {
        auto* held = static_cast<int*>(p);
        ::close(*held);
        delete held;
    });
}

}  // namespace desktop

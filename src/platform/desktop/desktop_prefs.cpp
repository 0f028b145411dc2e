#include <cmath>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>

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

// Everything in the file must be understood: whatever is not would be lost on
// the next write, so such a file counts as damaged and is kept aside.
bool Decode(const json& doc, std::map<std::string, int, std::less<>>& ints,
            std::map<std::string, float, std::less<>>& floats,
            std::map<std::string, std::string, std::less<>>& strings) {
    if (!doc.is_object()) return false;
    for (const auto& [section, members] : doc.items()) {
        if (!members.is_object()) return false;
        if (section == "ints") {
            for (const auto& [k, v] : members.items()) {
                if (!v.is_number_integer()) return false;
                if (v.is_number_unsigned()) {
                    if (v.get<unsigned long long>() > unsigned(std::numeric_limits<int>::max()))
                        return false;
                } else {
                    long long n = v.get<long long>();
                    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
                        return false;
                }
                ints[k] = v.get<int>();
            }
        } else if (section == "floats") {
            for (const auto& [k, v] : members.items()) {
                float f;
                if (!FloatFromJson(v, f)) return false;
                floats[k] = f;
            }
        } else if (section == "strings") {
            for (const auto& [k, v] : members.items()) {
                if (!v.is_string()) return false;
                strings[k] = v.get<std::string>();
            }
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

FilePrefs::FilePrefs(std::string dataDir) : dir_(std::move(dataDir)) {
    path_ = (std::filesystem::path(dir_) / kFileName).string();
    std::error_code ec;
    std::filesystem::create_directories(dir_, ec);
    Load();
}

void FilePrefs::Load() {
    // Reading alone makes no file, not even the lock's.
    std::error_code ec;
    if (std::filesystem::status(path_, ec).type() == std::filesystem::file_type::not_found) return;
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
    if (!doc.is_discarded() && Decode(doc, ints, floats, strings)) {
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
    if (readOnly_) {
        change();
        return;
    }
    FileLock lock(path_);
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
    const std::string text = doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
    std::string error;
    if (WriteFileAtomic(path_, text, error)) {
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

}  // namespace desktop

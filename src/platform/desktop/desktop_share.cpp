/*
 * Finds the user's pictures folder and copies a file into it without replacing what is there.
 * PicturesDir tries the environment, then the user-dirs file, then a default under the home
 * folder, and its result can be empty, which a caller should check before passing it to
 * CopyIntoFolder. Neither function keeps state between calls.
 */
#include "platform/desktop/desktop_share.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace desktop {
namespace {

std::string Home() {
    const char* home = std::getenv("HOME");
    return home && *home ? home : "";
}

// One line of user-dirs.dirs: XDG_PICTURES_DIR="$HOME/Pictures".
std::string FromUserDirs(const std::string& home) {
    std::string config;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x)
        config = x;
    else if (!home.empty())
        config = home + "/.config";
    if (config.empty()) return {};
    std::ifstream in(config + "/user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_PICTURES_DIR=";
    while (std::getline(in, line)) {
        // The key must start the line, so commented-out entries are passed over, and the first
        // match decides.
        if (line.rfind(key, 0) != 0) continue;
        std::string v = line.substr(key.size());
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        if (v.rfind("$HOME", 0) == 0) {
            if (home.empty()) return {};
            // With home "/home/u", "$HOME/Pictures" drops its first 5 characters and becomes
            // "/home/u/Pictures".
            v = home + v.substr(5);
        }
        // A relative entry is not a folder the desktop would use.
        return !v.empty() && v.front() == '/' ? v : std::string();
    }
    return {};
}

}  // namespace

std::string PicturesDir() {
    if (const char* env = std::getenv("XDG_PICTURES_DIR"); env && *env) return env;
    std::string home = Home();
    if (std::string dir = FromUserDirs(home); !dir.empty()) return dir;
    return home.empty() ? std::string() : home + "/Pictures";
}

std::optional<std::string> CopyIntoFolder(const std::string& file, const std::string& folder,
                                          std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        error = "cannot create " + folder + ": " + ec.message();
        return std::nullopt;
    }
    fs::path src(file);
    std::string stem = src.stem().string(), ext = src.extension().string();
    // For "pic.png" the tries are "pic.png", "pic-2.png" and so on up to "pic-999.png".
    for (int n = 1; n < 1000; ++n) {
        fs::path target =
            fs::path(folder) / (n == 1 ? stem + ext : stem + "-" + std::to_string(n) + ext);
        // skip_existing never writes over a picture already there.
        if (fs::exists(target, ec)) continue;
        // A false result with no error means the name was taken between the check and the copy;
        // the loop then goes on to the next number.
        if (fs::copy_file(src, target, fs::copy_options::skip_existing, ec)) return target.string();
        if (ec) {
            error = "cannot copy " + file + " to " + target.string() + ": " + ec.message();
            return std::nullopt;
        }
    }
    error = "no free name for " + file + " in " + folder;
    return std::nullopt;
}

}  // namespace desktop

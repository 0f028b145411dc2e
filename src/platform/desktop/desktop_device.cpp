/*
 * Gathers what the game reports about its machine: an installation id kept on disk, the system and
 * model names from uname, and the language named by a locale string. Device collects all of it
 * once in its constructor and its getters return the stored copies. The id is the one part with
 * side effects: UniqueId reads the file, sets a damaged one aside, and writes a new id when it has
 * none to return.
 */
#include <sys/utsname.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "engine/guid.h"
#include "engine/log.h"
#include "platform/desktop/desktop.h"

namespace desktop {
namespace {
constexpr const char* kIdFileName = "device-id";

// The form this file writes: a lower-case version-4 GUID.
bool IsUuidV4(const std::string& s) {
    // IsGuid has to come first, as it ensures the string is long enough to index. Position 14
    // holds the version digit and position 19 the variant, which is 8, 9, a or b.
    return engine::IsGuid(s, /*lowerOnly=*/true) && s[14] == '4' &&
           (s[19] == '8' || s[19] == '9' || s[19] == 'a' || s[19] == 'b');
}

std::string Lower(std::string s) {
    // The unsigned char matters: std::tolower is undefined for negative values, which a plain char
    // above 127 can be.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// Codes are compared with a lower-cased language, so they must be lower case. Several codes may
// share a name, as he and iw do. Chinese is absent because its name depends on the territory too.
struct LanguageName {
    const char* code;
    const char* name;
};

// ISO 639-1 codes and the names that score records use for them.
constexpr LanguageName kLanguages[] = {
    {"af", "Afrikaans"},     {"ar", "Arabic"},        {"eu", "Basque"},
    {"be", "Belarusian"},    {"bg", "Bulgarian"},     {"ca", "Catalan"},
    {"cs", "Czech"},         {"da", "Danish"},        {"nl", "Dutch"},
    {"en", "English"},       {"et", "Estonian"},      {"fo", "Faroese"},
    {"fi", "Finnish"},       {"fr", "French"},        {"de", "German"},
    {"el", "Greek"},         {"he", "Hebrew"},        {"iw", "Hebrew"},
    {"hu", "Hungarian"},     {"is", "Icelandic"},     {"id", "Indonesian"},
    {"in", "Indonesian"},    {"it", "Italian"},       {"ja", "Japanese"},
    {"ko", "Korean"},        {"lv", "Latvian"},       {"lt", "Lithuanian"},
    {"nb", "Norwegian"},     {"nn", "Norwegian"},     {"no", "Norwegian"},
    {"pl", "Polish"},        {"pt", "Portuguese"},    {"ro", "Romanian"},
    {"ru", "Russian"},       {"sh", "SerboCroatian"}, {"sr", "SerboCroatian"},
    {"hr", "SerboCroatian"}, {"bs", "SerboCroatian"}, {"sk", "Slovak"},
    {"sl", "Slovenian"},     {"es", "Spanish"},       {"sv", "Swedish"},
    {"th", "Thai"},          {"tr", "Turkish"},       {"uk", "Ukrainian"},
    {"vi", "Vietnamese"},
};
}  // namespace

std::string UniqueId(const std::string& dataDir) {
    const std::string path = (std::filesystem::path(dataDir) / kIdFileName).string();
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link counts as present. A status that
    // cannot be read does too, and goes the way of a damaged file.
    const bool present =
        std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found;
    if (present) {
        // Only the first bytes matter: an id is 36 characters, and a file of
        // megabytes is damage, not an id.
        std::optional<std::string> text;
        // An id with its newline takes 37 bytes, so 64 leaves room for stray line ends. If the
        // size cannot be read, file_size returns the largest value and the test fails.
        if (std::filesystem::is_regular_file(path, ec) &&
            std::filesystem::file_size(path, ec) <= 64 && !ec)
            text = ReadFile(path);
        if (text) {
            std::string s = std::move(*text);
            // The file is written with a newline after the id, which must go before the check.
            while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
                s.pop_back();
            if (IsUuidV4(s)) return s;
        }
        // Kept aside rather than written over: it may be worth a look, and
        // the service knows this installation by the old id.
        const std::string aside = AsideName(path);
        std::filesystem::rename(path, aside, ec);
        engine::Log::Error(
            "The installation id in " + path + " is damaged; " +
            (ec ? "it could not be moved aside (" + ec.message() + ")" : "kept as " + aside) +
            ", and a new id is made");
    }
    const std::string id = engine::NewGuid();
    // The error is not looked at here: if the folder cannot be made, the write below fails and
    // logs it.
    std::filesystem::create_directories(dataDir, ec);
    std::string error;
    if (!WriteFileAtomic(path, id + "\n", error))
        engine::Log::Error("Could not keep the installation id in " + path + ": " + error);
    // Returned even when it could not be saved; the id then holds for this run and the next run
    // makes another.
    return id;
}

std::string OsDescription() {
    utsname u{};
    if (uname(&u) != 0) return "Unknown";
    return std::string(u.sysname) + " " + u.release;
}

std::string ModelName() {
    utsname u{};
    if (uname(&u) != 0) return "PC";
    return std::string("PC ") + u.machine;
}

// For example, "pt_BR.UTF-8" is cut to "pt_BR", split into "pt" and "br", and gives Portuguese
// with culture "pt-br". "C.UTF-8" leaves a single letter, which is not well formed, so it gives
// Unknown with no culture.
LocaleLanguage LanguageFromLocale(const std::string& locale) {
    // language[_territory][.codeset][@modifier]
    std::string s = locale.substr(0, locale.find_first_of(".@"));
    const size_t sep = s.find_first_of("_-");
    const std::string language = Lower(s.substr(0, sep));
    const std::string territory = sep == std::string::npos ? "" : Lower(s.substr(sep + 1));
    const std::string modifier =
        locale.find('@') == std::string::npos ? "" : Lower(locale.substr(locale.find('@') + 1));

    const bool wellFormed = (language.size() == 2 || language.size() == 3) &&
                            std::all_of(language.begin(), language.end(),
                                        [](unsigned char c) { return std::isalpha(c); });
    if (!wellFormed || language == "c" || language == "posix") return {"Unknown", ""};

    const std::string culture = territory.empty() ? language : language + "-" + territory;
    if (language == "zh") {
        // Chinese without a telling territory or modifier counts as simplified: "zh_TW" is
        // traditional, plain "zh" is not.
        const bool traditional = territory == "tw" || territory == "hk" || territory == "mo" ||
                                 territory == "hant" || modifier == "hant";
        return {traditional ? "ChineseTraditional" : "ChineseSimplified", culture};
    }
    for (const auto& l : kLanguages)
        if (language == l.code) return {l.name, culture};
    // A well-formed code outside the table keeps its culture: "cy_GB" gives Unknown with "cy-gb".
    return {"Unknown", culture};
}

std::string LocaleFromEnvironment() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(name);
        // A variable that is set but empty counts as unset, so the next one is tried.
        if (v && *v) return v;
    }
    return "C";
}

Device::Device(const std::string& locale, const std::string& dataDir)
    : language_(LanguageFromLocale(locale)),
      id_(UniqueId(dataDir)),
      model_(ModelName()),
      os_(OsDescription()) {}

}  // namespace desktop

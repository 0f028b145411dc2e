#include "app/options.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "content/scenes.h"
#include "engine/engine.h"
#include "platform/headless/headless.h"
#include "scores/NickRule.h"
#include "scores/WebServices.h"

namespace app {

// This text is kept by hand, apart from the chain of comparisons in ParseOptions, so a new option
// needs an entry in both.
std::string Usage() {
    return "usage: skarnel [--scene NAME] [--mode WAVES|BBIRDS_100|TIME_FOR_BIRDS|PASSING_TIME]\n"
           "               [--difficulty EASY|NORMAL|HARD] [--data-dir DIR] [--seed N]\n"
           "               [--headless] [--autoplay] [--accuracy A] [--max-waves N]\n"
           "               [--frames N] [--screenshot FILE.png] [--fullscreen] [--size WxH]\n"
           "               [--service-url URL] [--service-ca FILE] [--nick NAME]\n"
           "               [--version] [--help]\n";
}

namespace {

// Whole-text numbers only: a sign where none belongs, trailing characters or
// a value out of range is a mistake worth a refusal, not a guess.
bool ParseUnsigned(const std::string& v, uint64_t& out) {
    // The cast matters: isdigit is undefined for negative values, which bytes of non-ASCII text
    // can be where char is signed.
    if (v.empty() || !std::isdigit(static_cast<unsigned char>(v[0]))) return false;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
    // Both tests are needed. "12x" converts to 12 without an error but stops at the x, while
    // 18446744073709551616 is read to its end and reports out of range.
    return ec == std::errc() && end == v.data() + v.size();
}

// The limit must not be negative, since the cast would turn it into a huge one. On a refusal out
// keeps its old value.
bool ParseCount(const std::string& v, long long limit, long long& out) {
    uint64_t n = 0;
    if (!ParseUnsigned(v, n) || n > static_cast<uint64_t>(limit)) return false;
    out = static_cast<long long>(n);
    return true;
}

// Plain decimal only ("0.5", "1", ".25"): no spaces, signs, exponents or hex,
// which strtof would take without a word.
bool PlainDecimal(const std::string& v) {
    size_t digits = 0, points = 0;
    for (char c : v) {
        if (c == '.')
            ++points;
        else if (std::isdigit(static_cast<unsigned char>(c)))
            ++digits;
        else
            return false;
    }
    // A lone "." has no digit and "1.2.3" has two points, so both are refused here.
    return digits > 0 && points <= 1;
}

bool ParseFraction(const std::string& v, float& out) {
    if (!PlainDecimal(v)) return false;
    char* end = nullptr;
    errno = 0;
    float f = std::strtof(v.c_str(), &end);
    // strtof follows the C locale's decimal point, so it can stop early at the '.'; the test of
    // end catches that.
    if (*end != '\0' || errno == ERANGE || !std::isfinite(f) || f < 0 || f > 1) return false;
    out = f;
    return true;
}

bool ParseSize(const std::string& v, int& w, int& h) {
    auto x = v.find('x');
    if (x == std::string::npos) return false;
    long long a = 0, b = 0;
    // The split is at the first x, so "800x600x2" leaves "600x2" as the height, which ParseCount
    // refuses, as it does the empty width of "x600".
    if (!ParseCount(v.substr(0, x), 16384, a) || !ParseCount(v.substr(x + 1), 16384, b))
        return false;
    if (a < 160 || b < 120) return false;
    // Both sides are at most 16384 here, so the casts lose nothing, and w and h change only
    // together.
    w = int(a);
    h = int(b);
    return true;
}

// Only the end of s is lowered, so tail must be given in lower case: "Shot.PNG" matches ".png".
bool EndsWith(const std::string& s, std::string_view tail) {
    if (s.size() < tail.size()) return false;
    std::string end = s.substr(s.size() - tail.size());
    for (char& c : end) c = char(std::tolower(static_cast<unsigned char>(c)));
    return end == tail;
}

// A value in quotes, cut to what a terminal line can show.
std::string Shown(const std::string& v) {
    constexpr size_t kMax = 40;
    if (v.size() <= kMax) return "\"" + v + "\"";
    // The cut steps back over UTF-8 continuation bytes so that no character is split. With a
    // three-byte character starting at byte 39, byte 40 is a continuation, and the cut moves to
    // 39.
    size_t cut = kMax;
    while (cut > 0 && (static_cast<unsigned char>(v[cut]) & 0xC0) == 0x80) --cut;
    return "\"" + v.substr(0, cut) + "...\" (" + std::to_string(v.size()) + " bytes)";
}

}  // namespace

// When an option is repeated, the last one wins. --help and --version only set flags, so a bad
// argument after them is still refused.
std::optional<Options> ParseOptions(int argc, char** argv, std::string& error) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                error = std::string(a) + " needs a value";
                return false;
            }
            // Moving i keeps the loop from reading the value as an option. The value is taken
            // whatever it looks like: "--scene --headless" asks for a scene called "--headless".
            out = argv[++i];
            return true;
        };
        // Reads the option's value with parse; on a refusal says what was wanted.
        auto checked = [&](auto parse, const char* wanted) {
            std::string v;
            // The error already says that the value is missing, so it must not be overwritten with
            // what was wanted.
            if (!value(v)) return false;
            if (parse(v)) return true;
            error = std::string(a) + " wants " + wanted + ", not " + Shown(v);
            return false;
        };
        // A folder, a scene or an address given as nothing is a slip, not a choice.
        auto nonEmpty = [&](std::string& out, const char* what) {
            return checked(
                [&](const std::string& v) {
                    // Storing before the test does no harm, because a refusal drops the whole
                    // Options.
                    out = v;
                    return !v.empty();
                },
                what);
        };
        bool ok = true;
        // Names are checked here, before any window or device is opened.
        auto named = [&](auto& out, auto parse, const char* what) {
            std::string v;
            if (!value(v)) return false;
            out = parse(v);
            if (!out) error = std::string("unknown ") + what + " " + v;
            // This asks whether the optional holds a value, not what the value is, so an
            // enumerator equal to zero is still accepted.
            return bool(out);
        };
        if (a == "--scene")
            ok = nonEmpty(o.scene, "a scene name");
        else if (a == "--mode")
            ok = named(o.mode, ParseGameMode, "game mode");
        else if (a == "--difficulty")
            ok = named(o.difficulty, ParseDifficultMode, "difficulty");
        else if (a == "--data-dir")
            ok = nonEmpty(o.dataDir, "a folder");
        else if (a == "--seed") {
            ok = checked(
                [&](const std::string& v) {
                    uint64_t s = 0;
                    // The comma expression stores the seed and yields true, so seed 0 counts as
                    // given; it runs only once the parse has succeeded.
                    return ParseUnsigned(v, s) && (o.seed = s, true);
                },
                "a whole number from 0 to 18446744073709551615");
        } else if (a == "--headless")
            o.headless = true;
        else if (a == "--autoplay")
            o.autoplay = true;
        else if (a == "--accuracy")
            ok = checked([&](const std::string& v) { return ParseFraction(v, o.accuracy); },
                         "a number from 0 to 1");
        else if (a == "--max-waves") {
            ok = checked(
                [&](const std::string& v) {
                    long long n = 0;
                    // The limit is the largest int, which makes the narrowing of n exact.
                    return ParseCount(v, std::numeric_limits<int>::max(), n) &&
                           (o.maxWaves = int(n), true);
                },
                "a whole number of waves, 0 or more");
        } else if (a == "--frames")
            ok = checked(
                [&](const std::string& v) {
                    return ParseCount(v, std::numeric_limits<long long>::max(), o.frames);
                },
                "a whole number of frames, 0 or more");
        else if (a == "--screenshot")
            ok = checked(
                [&](const std::string& v) {
                    o.screenshot = v;
                    return EndsWith(v, ".png");
                },
                "a FILE.png");
        else if (a == "--fullscreen")
            o.fullscreen = true;
        else if (a == "--size")
            ok = checked([&](const std::string& v) { return ParseSize(v, o.width, o.height); },
                         "WIDTHxHEIGHT, at least 160x120");
        else if (a == "--version")
            o.version = true;
        else if (a == "--service-url") {
            std::string why;
            ok = value(o.serviceUrl);
            if (ok && !WebServices::CheckServiceAddress(o.serviceUrl, why)) {
                error = "--service-url " + Shown(o.serviceUrl) + ": " + why;
                ok = false;
            }
        } else if (a == "--service-ca")
            ok = nonEmpty(o.serviceCa, "a certificate file");
        else if (a == "--nick") {
            // The nickname screen's own rule, so that the service takes it too.
            std::string v;
            ok = value(v);
            // This runs even when the value is missing, on an empty v; the test of ok below then
            // keeps the "needs a value" error in place.
            const records::NickVerdict verdict =
                records::CheckNick(v, records::kGameNickMaxCodePoints);
            if (ok && verdict != records::NickVerdict::Ok) {
                error = "--nick " + Shown(v) + " is " + records::NickVerdictName(verdict) +
                        " (a nickname is 1 to " + std::to_string(records::kGameNickMaxCodePoints) +
                        " characters)";
                ok = false;
            }
            o.nick = v;
        } else if (a == "--help" || a == "-h")
            o.help = true;
        else {
            error = "unknown option " + std::string(a);
            ok = false;
        }
        if (!ok) return std::nullopt;
    }
    // Combinations that could only run to nothing.
    if (o.headless && !o.scene.empty() && o.scene != "Game") {
        error = "--headless plays the Game scene only, not " + o.scene;
        return std::nullopt;
    }
    // Testing after the loop makes the order of the arguments irrelevant: --screenshot may come
    // before or after --frames.
    if (!o.screenshot.empty() && (o.headless || o.frames == 0)) {
        error =
            "--screenshot saves the last frame of a windowed run: it needs --frames N and a window";
        return std::nullopt;
    }
    return o;
}

std::string Version() {
    return SKARNEL_VERSION;
}

bool KnownScene(const std::string& name) {
    engine::Engine probe(headless::MakePlatform());
    content::RegisterScenes(probe);
    return probe.HasScene(name);
}

}  // namespace app

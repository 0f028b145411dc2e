#include "app/options.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace app {

std::string Usage() {
    return "usage: skarnel [--scene NAME] [--mode WAVES|BBIRDS_100|TIME_FOR_BIRDS|PASSING_TIME]\n"
           "               [--difficulty EASY|NORMAL|HARD] [--data-dir DIR] [--seed N]\n"
           "               [--headless] [--autoplay] [--accuracy A] [--max-waves N]\n"
           "               [--frames N] [--screenshot FILE.png] [--fullscreen] [--size WxH]\n"
           "               [--service-url URL] [--service-ca FILE] [--nick NAME]\n";
}

std::optional<Options> ParseOptions(int argc, char** argv, std::string& error) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                error = std::string(a) + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        auto number = [&](auto& out, auto parse) {
            std::string v;
            if (!value(v)) return false;
            char* end = nullptr;
            auto n = parse(v.c_str(), &end);
            if (v.empty() || *end != '\0') {
                error = std::string(a) + ": not a number: " + v;
                return false;
            }
            out = n;
            return true;
        };
        auto toLL = [](const char* s, char** e) { return std::strtoll(s, e, 10); };
        auto toULL = [](const char* s, char** e) { return std::strtoull(s, e, 10); };
        auto toF = [](const char* s, char** e) { return std::strtof(s, e); };
        bool ok = true;
        // Names are checked here, before any window or device is opened.
        auto named = [&](auto& out, auto parse, const char* what) {
            std::string v;
            if (!value(v)) return false;
            out = parse(v);
            if (!out) error = std::string("unknown ") + what + " " + v;
            return bool(out);
        };
        if (a == "--scene") ok = value(o.scene);
        else if (a == "--mode") ok = named(o.mode, ParseGameMode, "game mode");
        else if (a == "--difficulty") ok = named(o.difficulty, ParseDifficultMode, "difficulty");
        else if (a == "--data-dir") ok = value(o.dataDir);
        else if (a == "--seed") { uint64_t s = 0; ok = number(s, toULL); o.seed = s; }
        else if (a == "--headless") o.headless = true;
        else if (a == "--autoplay") o.autoplay = true;
        else if (a == "--accuracy") {
            ok = number(o.accuracy, toF);
            if (ok && (o.accuracy < 0 || o.accuracy > 1)) { error = "--accuracy must be within 0..1"; ok = false; }
        }
        else if (a == "--max-waves") { long long n = 0; ok = number(n, toLL); o.maxWaves = int(n); }
        else if (a == "--frames") ok = number(o.frames, toLL);
        else if (a == "--screenshot") ok = value(o.screenshot);
        else if (a == "--fullscreen") o.fullscreen = true;
        else if (a == "--size") {
            std::string v;
            ok = value(v);
            int w = 0, h = 0;
            if (ok && (std::sscanf(v.c_str(), "%dx%d", &w, &h) != 2 || w < 160 || h < 120)) {
                error = "--size wants WIDTHxHEIGHT";
                ok = false;
            }
            o.width = w;
            o.height = h;
        }
        else if (a == "--service-url") ok = value(o.serviceUrl);
        else if (a == "--service-ca") ok = value(o.serviceCa);
        else if (a == "--nick") { std::string v; ok = value(v); o.nick = v; }
        else if (a == "--help" || a == "-h") o.help = true;
        else { error = "unknown option " + std::string(a); ok = false; }
        if (!ok) return std::nullopt;
    }
    return o;
}

}  // namespace app

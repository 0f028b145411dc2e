#pragma once
// The command line of skarnel-scores.
#include <optional>
#include <string>
#include <vector>

#include "http_server.h"
#include "scores_service.h"
#include "store.h"

namespace scores {

// Skarnel's own game key; a maker hosting other games adds theirs.
inline constexpr const char* kSkarnelGameKey = "4D586409-2F3E-4AC5-84B2-FC51831AD233";

struct Config {
    ServerOptions server;
    // `/metrics` (and `/healthz`) for the operators, on loopback by default;
    // nullopt with `--metrics-listen none`.
    std::optional<ServerOptions> metrics;
    HandlerOptions handler;
    std::string db = "sqlite:skarnel-scores.db";
    StoreOptions store;
    std::vector<std::string> gameKeys;
    Limits limits;
    double listCacheSeconds = 1.0;
};

extern const char* const kUsage;

// Parses argv; nullopt with the reason in `error` on a bad command line.
std::optional<Config> ParseCommandLine(const std::vector<std::string>& args, std::string* error);

}  // namespace scores

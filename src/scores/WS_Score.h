#pragma once
// One play's record and the list that wraps it: the JSON form the local score
// book and the scores service share. Plain C++ and JSON only, so the service
// links it without the engine.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct WS_Score {
    int64_t createdDate = 0;  // ticks: 100 ns units since 1 January of year 1
    std::string language;
    double value1 = 0;  // score
    double value2 = 0;  // play time in seconds
    double value3 = 0;  // wave reached
    std::string difficult;
    std::string gameMode;
    std::string group1;
    std::string group2;
    std::string group3;
    std::string userNick;
    bool myScore = false;

    bool operator==(const WS_Score&) const = default;
};

struct WS_Content {
    std::vector<WS_Score> scores;

    bool operator==(const WS_Content&) const = default;
};

namespace records {

using Json = nlohmann::ordered_json;

// Every member, in the record's order.
Json ToJson(const WS_Score& s);
Json ToJson(const WS_Content& c);

// Members are matched by name: a missing one, or one of another JSON type,
// leaves the field at its default; unknown members are ignored.
WS_Score ScoreFromJson(const Json& j);

// A document whose root is not an object, or whose "scores" member is present
// but not an array of objects, is not a WS_Content: nullopt, with why in
// `error` when given. A missing or null "scores" is an empty list.
std::optional<WS_Content> ContentFromJson(const Json& j, std::string* error = nullptr);
std::optional<WS_Content> ParseContent(std::string_view text, std::string* error = nullptr);

// Compact JSON. Text that is not valid UTF-8 (a damaged preference file can
// hold such a nickname) is written with the bad bytes replaced, never thrown.
std::string Dump(const Json& j);
std::string Dump(const WS_Content& c);

}  // namespace records

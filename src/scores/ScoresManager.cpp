#include "scores/ScoresManager.h"

#include <nlohmann/json.hpp>

#include "scores/GamePrefs.h"

using Json = nlohmann::ordered_json;

namespace {
// One record in the book's form: every field, in its order, whatever the
// stored record held (missing members read as their defaults, others are dropped).
Json Record(const Json& in) {
    auto get = [&](const char* key, auto fallback) {
        using T = decltype(fallback);
        auto it = in.find(key);
        if (it == in.end()) return fallback;
        try {
            return it->template get<T>();
        } catch (const Json::exception&) {
            return fallback;
        }
    };
    Json r;
    r["createdDate"] = get("createdDate", int64_t{0});
    r["language"] = get("language", std::string());
    r["value1"] = get("value1", 0.0);
    r["value2"] = get("value2", 0.0);
    r["value3"] = get("value3", 0.0);
    r["difficult"] = get("difficult", std::string());
    r["gameMode"] = get("gameMode", std::string());
    r["group1"] = get("group1", std::string());
    r["group2"] = get("group2", std::string());
    r["group3"] = get("group3", std::string());
    r["userNick"] = get("userNick", std::string());
    r["myScore"] = get("myScore", false);
    return r;
}
}  // namespace

void ScoresManager::Start() {
    engine::IFiles& files = engine().files();
    filePath = files.Join(files.DataPath(), "Scores.json");
}

void ScoresManager::AddScore(double score, double time, double wave, GameMode gameMode, DifficultMode difficult) {
    engine::Engine& e = engine();
    engine::IFiles& files = e.files();
    if (filePath.empty()) filePath = files.Join(files.DataPath(), "Scores.json");

    Json records = Json::array();
    if (files.Exists(filePath)) {
        // A book we cannot read is left exactly as it is: rewriting it would
        // lose every play it holds.
        std::optional<std::string> text = files.ReadText(filePath);
        if (!text) {
            engine::Log::Error("ScoresManager: cannot read " + filePath);
            return;
        }
        Json doc = Json::parse(*text, nullptr, false);
        if (doc.is_discarded() || !doc.is_object()) {
            engine::Log::Error("ScoresManager: " + filePath + " is not a score book; nothing was written");
            return;
        }
        if (auto it = doc.find("scores"); it != doc.end() && !it->is_null()) {
            if (!it->is_array()) {
                engine::Log::Error("ScoresManager: " + filePath + " has no list of scores; nothing was written");
                return;
            }
            for (const Json& r : *it) {
                if (!r.is_object()) {
                    engine::Log::Error("ScoresManager: " + filePath + " holds a damaged record; nothing was written");
                    return;
                }
                records.push_back(Record(r));
            }
        }
    }

    Json record;
    record["createdDate"] = e.clock().Now().ticks();
    record["language"] = e.device().SystemLanguage();
    record["value1"] = score;
    record["value2"] = time;
    record["value3"] = wave;
    record["difficult"] = NameOf(difficult);
    record["gameMode"] = NameOf(gameMode);
    record["group1"] = "";
    record["group2"] = "";
    record["group3"] = "";
    record["userNick"] = GamePrefs::GetNickName();
    record["myScore"] = false;
    records.push_back(std::move(record));

    Json doc;
    doc["scores"] = std::move(records);
    if (!files.WriteText(filePath, doc.dump()))
        engine::Log::Error("ScoresManager: cannot write " + filePath);
}

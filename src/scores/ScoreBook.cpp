#include "scores/ScoreBook.h"

namespace score_book {

using records::Json;

std::optional<Json> Parse(const std::string& text, std::string& why) {
    Json doc = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded()) {
        why = text.empty() ? "it is empty" : "it is not well-formed JSON";
        return std::nullopt;
    }
    // What ContentFromJson demands, checked without building the records.
    if (!doc.is_object()) {
        why = "the document is not a JSON object";
        return std::nullopt;
    }
    auto it = doc.find("scores");
    if (it == doc.end() || it->is_null()) return doc;
    if (!it->is_array()) {
        why = "\"scores\" is not an array";
        return std::nullopt;
    }
    for (const Json& r : *it)
        if (!r.is_object()) {
            why = "a record of \"scores\" is not an object";
            return std::nullopt;
        }
    return doc;
}

std::string Append(const std::optional<std::string>& current, const WS_Score& play, std::string& damage) {
    damage.clear();
    Json doc = Json::object();
    if (current) {
        std::optional<Json> book = Parse(*current, damage);
        if (book) doc = std::move(*book);
    }
    Json& list = doc["scores"];
    if (list.is_null()) list = Json::array();
    list.push_back(records::ToJson(play));
    return records::Dump(doc);
}

}  // namespace score_book

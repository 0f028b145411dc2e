#include "scores/ScoreBook.h"

#include "scores/BookScanner.h"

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

std::string Append(const std::optional<std::string>& current, const WS_Score& play,
                   std::string& damage) {
    damage.clear();
    if (current) {
        // The usual case, a book as the game writes it: the new record is
        // spliced in before the list's closing bracket, every old byte kept.
        book_scanner::Scan scan;
        const book_scanner::Result r = book_scanner::Read(*current, scan);
        if (r == book_scanner::Result::NotABook) damage = scan.why;
        if (r == book_scanner::Result::Book && scan.appendable) {
            std::string out;
            const std::string record = records::Dump(records::ToJson(play));
            out.reserve(current->size() + record.size() + 1);
            out.append(*current, 0, scan.appendAt);
            if (scan.count > 0) out += ',';
            out += record;
            out.append(*current, scan.appendAt, scan.end - scan.appendAt);
            return out;
        }
    }
    Json doc = Json::object();
    if (current && damage.empty()) {
        std::optional<Json> book = Parse(*current, damage);
        if (book) doc = std::move(*book);
    }
    Json& list = doc["scores"];
    if (list.is_null()) list = Json::array();
    list.push_back(records::ToJson(play));
    return records::Dump(doc);
}

std::optional<WS_Content> Read(const std::string& text, std::string& why) {
    book_scanner::Scan scan;
    WS_Content content;
    switch (book_scanner::Read(text, scan, &content)) {
        case book_scanner::Result::Book:
            return content;
        case book_scanner::Result::NotABook:
            why = scan.why;
            return std::nullopt;
        case book_scanner::Result::Undecided:
            break;
    }
    return records::ParseContent(text, &why);
}

}  // namespace score_book

#include "scores/ScoreBook.h"

#include <set>

#include "scores/BookScanner.h"

namespace score_book {

using records::Json;

namespace {

// Where the string that opens at `i` ends (just past its closing quote), or
// the text's end. Byte by byte: damaged UTF-8 inside does not matter here.
size_t StringEnd(std::string_view t, size_t i) {
    for (++i; i < t.size(); ++i) {
        if (t[i] == '\\')
            ++i;
        else if (t[i] == '"')
            return i + 1;
    }
    return t.size();
}

// Where the object or array that opens at `i` ends, or the text's end.
size_t ValueEnd(std::string_view t, size_t i) {
    int depth = 0;
    while (i < t.size()) {
        const char c = t[i];
        if (c == '"') {
            i = StringEnd(t, i);
            continue;
        }
        if (c == '{' || c == '[') ++depth;
        if ((c == '}' || c == ']') && --depth == 0) return i + 1;
        ++i;
    }
    return t.size();
}

size_t SkipWs(std::string_view t, size_t i) {
    while (i < t.size() && (t[i] == ' ' || t[i] == '\n' || t[i] == '\r' || t[i] == '\t')) ++i;
    return i;
}

}  // namespace

std::vector<Json> Salvage(std::string_view t) {
    std::vector<Json> out;
    int depth = 0;
    bool inScores = false;
    size_t i = 0;
    while (i < t.size()) {
        const char c = t[i];
        if (c == '"') {
            const size_t end = StringEnd(t, i);
            if (depth == 1 && !inScores && t.substr(i, end - i) == "\"scores\"") {
                size_t k = SkipWs(t, end);
                if (k < t.size() && t[k] == ':') {
                    k = SkipWs(t, k + 1);
                    if (k < t.size() && t[k] == '[') {
                        inScores = true;
                        depth = 2;
                        i = k + 1;
                        continue;
                    }
                }
            }
            i = end;
            continue;
        }
        if (inScores && depth == 2 && c == '{') {
            const size_t end = ValueEnd(t, i);
            Json r = Json::parse(t.substr(i, end - i), nullptr, /*allow_exceptions=*/false);
            if (!r.is_discarded() && r.is_object()) out.push_back(std::move(r));
            i = end;
            continue;
        }
        if (c == '{' || c == '[') ++depth;
        if (c == '}' || c == ']') {
            --depth;
            if (depth < 2) inScores = false;
        }
        ++i;
    }
    return out;
}

std::optional<Json> Parse(const std::string& text, std::string& why) {
    // A repeated member of the root would be read as its last value alone.
    bool repeated = false;
    std::set<std::string> seen;
    Json::parser_callback_t cb = [&](int depth, Json::parse_event_t event, Json& parsed) {
        if (event == Json::parse_event_t::key && depth == 1 && parsed.is_string() &&
            !seen.insert(parsed.get<std::string>()).second)
            repeated = true;
        return true;
    };
    Json doc = Json::parse(text, cb, /*allow_exceptions=*/false);
    if (!doc.is_discarded() && repeated) {
        why = "a member of the book appears more than once";
        return std::nullopt;
    }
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
                   std::string& damage, size_t* carried) {
    damage.clear();
    if (carried) *carried = 0;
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
    // A damaged book is kept aside whole by the caller; every record that
    // still reads goes on in the new one, so one bad record costs one play.
    if (current && !damage.empty()) {
        for (Json& r : Salvage(*current)) list.push_back(std::move(r));
        if (carried) *carried = list.size();
    }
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
    std::optional<Json> doc = Parse(text, why);
    if (!doc) return std::nullopt;
    return records::ContentFromJson(*doc, &why);
}

WS_Content ReadableRecords(const std::string& text) {
    WS_Content c;
    for (const Json& r : Salvage(text)) c.scores.push_back(records::ScoreFromJson(r));
    return c;
}

}  // namespace score_book

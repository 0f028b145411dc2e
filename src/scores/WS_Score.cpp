/*
 * Converts play records to and from JSON. Reading is lenient about single fields but strict about
 * structure: ParseContent checks the syntax, ContentFromJson the shape of the list, and
 * ScoreFromJson then fills each record through Read, which skips what doesn't fit.
 */
#include "scores/WS_Score.h"

namespace records {
namespace {

// Picks the accepted JSON type from the field's C++ type at compile time. Bool is tested before
// the integers because is_integral also holds for bool.
template <class T>
void Read(const Json& j, const char* key, T& field) {
    auto it = j.find(key);
    if (it == j.end()) return;
    if constexpr (std::is_same_v<T, std::string>) {
        if (it->is_string()) field = it->template get<std::string>();
    } else if constexpr (std::is_same_v<T, bool>) {
        if (it->is_boolean()) field = it->template get<bool>();
    } else if constexpr (std::is_integral_v<T>) {
        if (it->is_number_integer())
            field = it->template get<T>();
        else if (it->is_number_float()) {
            // The bounds lie just inside the int64_t range, about 9.22e18, so the cast is always
            // defined: 6.4e17 is converted, while 1e19 leaves the field as it was.
            double d = it->template get<double>();
            // A tick count written as a float still names its moment; one out
            // of range names none.
            if (d >= -9.2e18 && d <= 9.2e18) field = static_cast<T>(d);
        }
    } else {
        if (it->is_number()) field = it->template get<T>();
    }
}

}  // namespace

Json ToJson(const WS_Score& s) {
    // The JSON type is ordered, so the members are written in the order they are assigned here.
    Json r = Json::object();
    r["createdDate"] = s.createdDate;
    r["language"] = s.language;
    r["value1"] = s.value1;
    r["value2"] = s.value2;
    r["value3"] = s.value3;
    r["difficult"] = s.difficult;
    r["gameMode"] = s.gameMode;
    r["group1"] = s.group1;
    r["group2"] = s.group2;
    r["group3"] = s.group3;
    r["userNick"] = s.userNick;
    r["myScore"] = s.myScore;
    return r;
}

Json ToJson(const WS_Content& c) {
    Json list = Json::array();
    for (const WS_Score& s : c.scores) list.push_back(ToJson(s));
    Json doc = Json::object();
    doc["scores"] = std::move(list);
    return doc;
}

WS_Score ScoreFromJson(const Json& j) {
    WS_Score s;
    if (!j.is_object()) return s;
    Read(j, "createdDate", s.createdDate);
    Read(j, "language", s.language);
    Read(j, "value1", s.value1);
    Read(j, "value2", s.value2);
    Read(j, "value3", s.value3);
    Read(j, "difficult", s.difficult);
    Read(j, "gameMode", s.gameMode);
    Read(j, "group1", s.group1);
    Read(j, "group2", s.group2);
    Read(j, "group3", s.group3);
    Read(j, "userNick", s.userNick);
    Read(j, "myScore", s.myScore);
    return s;
}

std::optional<WS_Content> ContentFromJson(const Json& j, std::string* error) {
    auto fail = [&](const char* why) -> std::optional<WS_Content> {
        if (error) *error = why;
        return std::nullopt;
    };
    if (!j.is_object()) return fail("the document is not a JSON object");
    WS_Content c;
    auto it = j.find("scores");
    if (it == j.end() || it->is_null()) return c;
    if (!it->is_array()) return fail("\"scores\" is not an array");
    c.scores.reserve(it->size());
    for (const Json& r : *it) {
        // One record that isn't an object rejects the whole list, whereas a wrongly typed member
        // inside a record only loses that member.
        if (!r.is_object()) return fail("a record of \"scores\" is not an object");
        c.scores.push_back(ScoreFromJson(r));
    }
    return c;
}

std::optional<WS_Content> ParseContent(std::string_view text, std::string* error) {
    // The last argument turns exceptions off, so bad syntax gives a discarded value that has to be
    // tested before use.
    Json j = Json::parse(text.begin(), text.end(), nullptr, false);
    if (j.is_discarded()) {
        if (error) *error = "not well-formed JSON";
        return std::nullopt;
    }
    return ContentFromJson(j, error);
}

std::string Dump(const Json& j) {
    // An indent of -1 puts everything on one line; the replace handler is needed because the
    // default one throws on invalid UTF-8.
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string Dump(const WS_Content& c) {
    return Dump(ToJson(c));
}

}  // namespace records

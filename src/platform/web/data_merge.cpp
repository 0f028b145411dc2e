#include "platform/web/data_merge.h"

#include <map>
#include <nlohmann/json.hpp>
#include <vector>

namespace web {
namespace {

// Ordered, so a merged file keeps the order of keys it had.
using Json = nlohmann::ordered_json;
using Maybe = std::optional<Json>;

std::optional<Json> Parse(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    Json j = Json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded()) return std::nullopt;
    return j;
}

std::string KeyOf(const Json& j) {
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Maybe Merge(const Maybe& base, const Maybe& ours, const Maybe& theirs,
            const std::set<std::string>& totals);

// Theirs, less each entry ours took out of base, plus each entry ours added,
// in the order ours has them. Entries are compared whole, counted as a bag:
// two equal plays are two plays.
Json MergeLists(const Maybe& base, const Json& ours, const Json& theirs) {
    std::map<std::string, int> inBase;
    if (base && base->is_array())
        for (const Json& e : *base) ++inBase[KeyOf(e)];
    std::map<std::string, int> removed = inBase;
    std::vector<const Json*> added;
    for (const Json& e : ours) {
        auto it = removed.find(KeyOf(e));
        if (it != removed.end() && it->second > 0)
            --it->second;  // still there
        else
            added.push_back(&e);
    }
    Json out = Json::array();
    for (const Json& e : theirs) {
        auto it = removed.find(KeyOf(e));
        if (it != removed.end() && it->second > 0) {
            --it->second;
            continue;
        }
        out.push_back(e);
    }
    for (const Json* e : added) out.push_back(*e);
    return out;
}

// Both sides' additions to a total since base.
Maybe Sum(const Maybe& base, const Maybe& ours, const Maybe& theirs) {
    if (!ours || !theirs || !ours->is_number() || !theirs->is_number()) return std::nullopt;
    if (base && !base->is_number()) return std::nullopt;
    if (ours->is_number_integer() && theirs->is_number_integer() &&
        (!base || base->is_number_integer())) {
        const long long b = base ? base->get<long long>() : 0;
        return Json(theirs->get<long long>() + (ours->get<long long>() - b));
    }
    const double b = base ? base->get<double>() : 0;
    return Json(theirs->get<double>() + (ours->get<double>() - b));
}

Json MergeObjects(const Maybe& base, const Json& ours, const Json& theirs,
                  const std::set<std::string>& totals) {
    auto member = [](const Maybe& j, const std::string& key) -> Maybe {
        if (!j || !j->is_object()) return std::nullopt;
        auto it = j->find(key);
        if (it == j->end()) return std::nullopt;
        return *it;
    };
    Json out = Json::object();
    auto take = [&](const std::string& key) {
        if (out.contains(key)) return;
        const Maybe b = member(base, key), o = member(ours, key), t = member(theirs, key);
        Maybe m;
        if (totals.count(key) && o != b && t != b) m = Sum(b, o, t);
        if (!m) m = Merge(b, o, t, totals);
        if (m) out[key] = std::move(*m);
    };
    for (const auto& [key, value] : theirs.items()) take(key);
    for (const auto& [key, value] : ours.items()) take(key);
    return out;
}

Maybe Merge(const Maybe& base, const Maybe& ours, const Maybe& theirs,
            const std::set<std::string>& totals) {
    if (ours == base) return theirs;
    if (theirs == base || theirs == ours) return ours;
    if (ours && theirs) {
        if (ours->is_object() && theirs->is_object())
            return MergeObjects(base, *ours, *theirs, totals);
        if (ours->is_array() && theirs->is_array()) return MergeLists(base, *ours, *theirs);
    }
    return ours;
}

// The layout the file had: the settings file is indented, the books are not.
std::string DumpLike(const Json& j, const std::string& ours) {
    if (ours.find('\n') == std::string::npos)
        return j.dump(-1, ' ', false, Json::error_handler_t::replace);
    return j.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace

Resolution Resolve(const std::optional<std::string>& base, const std::optional<std::string>& ours,
                   const std::optional<std::string>& theirs, const std::set<std::string>& totals) {
    using Kind = Resolution::Kind;
    Resolution r;
    if (ours == theirs) return r;
    if (!theirs) {
        r.kind = Kind::SaveOurs;
        return r;
    }
    if (!ours || ours == base) {
        r.kind = Kind::TakeTheirs;
        r.text = *theirs;
        return r;
    }
    if (theirs == base) {
        r.kind = Kind::SaveOurs;
        return r;
    }
    // Both changed it since base.
    const std::optional<Json> o = Parse(ours);
    if (!o) {
        // Not a file of records (a picture, the installation id): the later write.
        r.kind = Kind::SaveOurs;
        return r;
    }
    const std::optional<Json> t = Parse(theirs);
    if (!t) {
        r.kind = Kind::SaveOurs;
        r.theirsDamaged = true;
        return r;
    }
    // A base that does not read (a damaged file this tab set aside) shares
    // nothing with either side.
    const Maybe merged = Merge(Parse(base), o, t, totals);
    const std::string text = merged ? DumpLike(*merged, *ours) : *ours;
    if (text == *theirs) {
        r.kind = Kind::TakeTheirs;
        r.text = text;
        return r;
    }
    r.kind = Kind::SaveMerged;
    r.text = text;
    return r;
}

}  // namespace web

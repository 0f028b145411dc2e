#include "handlers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "form.h"
#include "validation.h"

namespace scores {
namespace {

constexpr std::string_view kOperationPrefix = "/Services/Score.asmx/";
constexpr std::array<std::string_view, 4> kOperations = {"CreateUser", "ChangeUserNick", "AddScore",
                                                         "GetScoresList"};

// Upper bounds that no honest play passes: a billion points, a day of play,
// ten thousand waves.
constexpr double kMaxScore = 1e9;
constexpr double kMaxSeconds = 86400;
constexpr double kMaxWave = 10000;

struct Refusal {
    int status;
    std::string reason;
};

// Reads an operation's fields, or says why the request is refused.
class FieldReader {
  public:
    explicit FieldReader(const Fields& fields) : fields_(fields) {}

    // All named fields must be there, before any is judged: a missing field
    // is the same 400 whatever else is wrong.
    bool Require(std::initializer_list<std::string_view> names) {
        for (std::string_view n : names) {
            if (fields_.find(n) == fields_.end()) {
                refusal_ = Refusal{400, "missing field: " + std::string(n)};
                return false;
            }
        }
        return true;
    }

    const std::string& Get(std::string_view name) const { return fields_.find(name)->second; }

    bool Check(bool ok, std::string_view name) {
        if (!ok && !refusal_) refusal_ = Refusal{400, "bad field: " + std::string(name)};
        return ok;
    }

    void Refuse(int status, std::string reason) {
        if (!refusal_) refusal_ = Refusal{status, std::move(reason)};
    }

    const std::optional<Refusal>& refusal() const { return refusal_; }

  private:
    const Fields& fields_;
    std::optional<Refusal> refusal_;
};

bool IsMediaType(std::string_view header, std::string_view wanted) {
    std::string_view type = header.substr(0, header.find(';'));
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
    while (!type.empty() && (type.front() == ' ' || type.front() == '\t')) type.remove_prefix(1);
    return type.size() == wanted.size() &&
           std::equal(type.begin(), type.end(), wanted.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

bool IsValue(const std::optional<double>& v, double max, bool whole) {
    return v && *v >= 0 && *v <= max && (!whole || std::floor(*v) == *v);
}

HttpReply Answer(const Result& result, const std::string& operation) {
    switch (result.outcome) {
        case Outcome::kOk: {
            HttpReply reply;
            reply.body = XmlStringDocument(result.text);
            reply.operation = operation;
            return reply;
        }
        case Outcome::kUnknownKey:
            return ErrorReply(403, "unknown user key", operation);
        case Outcome::kRateLimited: {
            HttpReply reply = ErrorReply(429, "too many requests", operation);
            reply.headers.emplace_back("Retry-After", std::to_string(result.retryAfterSeconds));
            return reply;
        }
    }
    return ErrorReply(500, "internal error", operation);
}

}  // namespace

std::string XmlStringDocument(std::string_view text) {
    static constexpr std::string_view kHead =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<string>";
    static constexpr std::string_view kTail = "</string>";
    std::string out;
    out.reserve(kHead.size() + text.size() + text.size() / 16 + kTail.size());
    out.append(kHead);
    // Lists run to tens of kilobytes with few characters to escape: find
    // each with memchr (vectorised) and copy the runs between them whole.
    const char* p = text.data();
    const char* end = p + text.size();
    auto next = [&](char c) {
        const void* at = std::memchr(p, c, static_cast<size_t>(end - p));
        return at ? static_cast<const char*>(at) : end;
    };
    const char* amp = next('&');
    const char* lt = next('<');
    const char* gt = next('>');
    size_t from = 0;
    for (;;) {
        const char* at = std::min({amp, lt, gt});
        if (at == end) break;
        size_t index = static_cast<size_t>(at - text.data());
        out.append(text.substr(from, index - from));
        out.append(*at == '&' ? "&amp;" : *at == '<' ? "&lt;" : "&gt;");
        from = index + 1;
        p = at + 1;
        if (at == amp) amp = next('&');
        if (at == lt) lt = next('<');
        if (at == gt) gt = next('>');
    }
    out.append(text.substr(from));
    out.append(kTail);
    return out;
}

HttpReply ErrorReply(int status, std::string_view reason, std::string operation) {
    HttpReply reply;
    reply.status = status;
    reply.body = XmlStringDocument(reason);
    reply.operation = std::move(operation);
    return reply;
}

Handlers::Handlers(ScoresService& service, std::vector<std::string> gameKeys, Metrics& metrics)
    : service_(service), gameKeys_(std::move(gameKeys)), metrics_(metrics) {}

HttpReply Handlers::Handle(const HttpRequestView& request) {
    std::string_view path = request.target.substr(0, request.target.find('?'));
    if (path == "/healthz" || path == "/metrics") {
        std::string operation(path.substr(1));
        if (request.method != "GET" && request.method != "HEAD") {
            HttpReply reply = ErrorReply(405, "method not allowed", operation);
            reply.headers.emplace_back("Allow", "GET, HEAD");
            return reply;
        }
        HttpReply reply;
        reply.operation = operation;
        reply.contentType = "text/plain; charset=utf-8";
        if (path == "/healthz") {
            bool ok = false;
            try {
                ok = service_.Healthy();
            } catch (const std::exception&) {
            }
            reply.status = ok ? 200 : 503;
            reply.body = ok ? "ok\n" : "store unavailable\n";
        } else {
            reply.contentType = "text/plain; version=0.0.4; charset=utf-8";
            reply.body = metrics_.Render();
        }
        return reply;
    }
    if (path.substr(0, kOperationPrefix.size()) == kOperationPrefix) {
        std::string_view name = path.substr(kOperationPrefix.size());
        auto it = std::find(kOperations.begin(), kOperations.end(), name);
        if (it != kOperations.end()) return Operation(std::string(name), request);
    }
    return ErrorReply(404, "unknown path");
}

HttpReply Handlers::Operation(const std::string& name, const HttpRequestView& request) {
    if (request.method != "POST") {
        HttpReply reply = ErrorReply(405, "method not allowed", name);
        reply.headers.emplace_back("Allow", "POST");
        return reply;
    }
    if (!IsMediaType(request.contentType, "application/x-www-form-urlencoded")) {
        return ErrorReply(415, "the body must be application/x-www-form-urlencoded", name);
    }
    std::string why;
    std::optional<Fields> fields = ParseForm(request.body, &why);
    if (!fields) return ErrorReply(400, why, name);
    FieldReader in(*fields);

    auto gameKeyKnown = [&](const std::string& key) {
        if (std::find(gameKeys_.begin(), gameKeys_.end(), key) == gameKeys_.end()) {
            in.Refuse(403, "unknown game key");
        }
    };
    auto userKeyForm = [&](const std::string& key) {
        // A key we never could have issued names nobody.
        if (!IsGuidForm(key, false)) in.Refuse(403, "unknown user key");
    };
    auto refused = [&]() -> std::optional<HttpReply> {
        if (in.refusal()) return ErrorReply(in.refusal()->status, in.refusal()->reason, name);
        return std::nullopt;
    };

    try {
        if (name == "CreateUser") {
            if (!in.Require(
                    {"nick", "language", "deviceID", "deviceName", "deviceType", "deviceOs"}))
                return *refused();
            CreateUserRequest r;
            r.nick = in.Get("nick");
            r.language = in.Get("language");
            r.deviceId = in.Get("deviceID");
            r.deviceName = in.Get("deviceName");
            r.deviceType = in.Get("deviceType");
            r.deviceOs = in.Get("deviceOs");
            r.clientAddress = request.clientAddress;
            in.Check(IsValidNick(r.nick), "nick");
            in.Check(IsValidLanguage(r.language), "language");
            in.Check(IsValidDeviceField(r.deviceId), "deviceID");
            in.Check(IsValidDeviceField(r.deviceName), "deviceName");
            in.Check(IsValidDeviceField(r.deviceType), "deviceType");
            in.Check(IsValidDeviceField(r.deviceOs), "deviceOs");
            if (auto r2 = refused()) return *r2;
            return Answer(service_.CreateUser(r), name);
        }
        if (name == "ChangeUserNick") {
            if (!in.Require({"nick", "userKey", "deviceID"})) return *refused();
            ChangeNickRequest r;
            r.nick = in.Get("nick");
            r.userKey = in.Get("userKey");
            in.Check(IsValidNick(r.nick), "nick");
            in.Check(IsValidDeviceField(in.Get("deviceID")), "deviceID");
            userKeyForm(r.userKey);
            if (auto r2 = refused()) return *r2;
            return Answer(service_.ChangeUserNick(r), name);
        }
        if (name == "AddScore") {
            if (!in.Require({"gameKey", "version", "value1", "value2", "value3", "difficult",
                             "gameMode", "userKey", "group1", "group2", "group3"})) {
                return *refused();
            }
            AddScoreRequest r;
            r.gameKey = in.Get("gameKey");
            gameKeyKnown(r.gameKey);
            in.Check(in.Get("version") == "1", "version");
            std::optional<double> v1 = ParseNumber(in.Get("value1"));
            std::optional<double> v2 = ParseNumber(in.Get("value2"));
            std::optional<double> v3 = ParseNumber(in.Get("value3"));
            in.Check(IsValue(v1, kMaxScore, false), "value1");
            in.Check(IsValue(v2, kMaxSeconds, false), "value2");
            in.Check(IsValue(v3, kMaxWave, true), "value3");
            r.difficult = in.Get("difficult");
            r.gameMode = in.Get("gameMode");
            in.Check(IsDifficultName(r.difficult), "difficult");
            in.Check(IsGameModeName(r.gameMode), "gameMode");
            r.group1 = in.Get("group1");
            r.group2 = in.Get("group2");
            r.group3 = in.Get("group3");
            in.Check(IsValidGroup(r.group1), "group1");
            in.Check(IsValidGroup(r.group2), "group2");
            in.Check(IsValidGroup(r.group3), "group3");
            r.userKey = in.Get("userKey");
            userKeyForm(r.userKey);
            if (auto r2 = refused()) return *r2;
            r.value1 = *v1;
            r.value2 = *v2;
            r.value3 = *v3;
            return Answer(service_.AddScore(r), name);
        }
        // GetScoresList
        if (!in.Require({"gameKey", "version", "userKey", "top", "language", "difficult",
                         "gameMode", "group1", "group2", "group3", "lastDays", "sortVal1",
                         "sortVal2", "sortVal3"})) {
            return *refused();
        }
        ListRequest r;
        r.gameKey = in.Get("gameKey");
        gameKeyKnown(r.gameKey);
        in.Check(in.Get("version") == "1", "version");
        r.userKey = in.Get("userKey");
        std::optional<int64_t> top = ParseInteger(in.Get("top"));
        if (in.Check(top && *top > 0, "top"))
            r.top = static_cast<int>(std::min<int64_t>(*top, 100));
        r.language = in.Get("language");
        r.difficult = in.Get("difficult");
        r.gameMode = in.Get("gameMode");
        in.Check(IsValidLanguage(r.language), "language");
        in.Check(r.difficult.empty() || IsDifficultName(r.difficult), "difficult");
        in.Check(r.gameMode.empty() || IsGameModeName(r.gameMode), "gameMode");
        r.group1 = in.Get("group1");
        r.group2 = in.Get("group2");
        r.group3 = in.Get("group3");
        in.Check(IsValidGroup(r.group1), "group1");
        in.Check(IsValidGroup(r.group2), "group2");
        in.Check(IsValidGroup(r.group3), "group3");
        std::optional<int64_t> days = ParseInteger(in.Get("lastDays"));
        if (in.Check(days && *days >= 0 && *days <= 3650, "lastDays"))
            r.lastDays = static_cast<int>(*days);
        const char* sortNames[3] = {"sortVal1", "sortVal2", "sortVal3"};
        for (int i = 0; i < 3; ++i) {
            std::optional<int64_t> v = ParseInteger(in.Get(sortNames[i]));
            if (in.Check(v.has_value(), sortNames[i])) r.sortVal[i] = *v;
        }
        r.clientAddress = request.clientAddress;
        if (auto r2 = refused()) return *r2;
        // A malformed key is no key: the list is public either way.
        if (!IsGuidForm(r.userKey, false)) r.userKey.clear();
        return Answer(service_.GetScoresList(r), name);
    } catch (const StoreError& e) {
        // The store's own words: they name what failed, never a field value.
        std::fprintf(stderr, "%s: store failed: %s\n", name.c_str(), e.what());
        return ErrorReply(503, "the store is unavailable", name);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: failed: %s\n", name.c_str(), e.what());
        return ErrorReply(500, "internal error", name);
    }
}

}  // namespace scores

/*
 * Turns one whole HTTP request into one reply. Handle first lets Refusal judge the path, method
 * and content type, answers the health and metrics paths itself, and gives the rest to Dispatch,
 * which parses the form, checks that the required fields are there and runs the operation's method
 * from the table. That method copies the fields into a request struct and judges them through a
 * FieldReader, which keeps the first refusal. It then answers at once or passes the work to
 * OnStore, whose job runs later on a worker and so must own what it uses.
 */
#include "handlers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <future>

#include "form.h"
#include "log_throttle.h"
#include "validation.h"

namespace scores {

struct Refusal {
    int status;
    std::string reason;
};

// Reads an operation's fields, or says why the request is refused.
class FieldReader {
  public:
    // Holds a reference, not a copy: the fields must outlive the reader. In Dispatch both are
    // locals, so a job for the store must not capture the reader.
    explicit FieldReader(const Fields& fields) : fields_(fields) {}

    // All named fields must be there, before any is judged: a missing field
    // is the same 400 whatever else is wrong.
    bool Require(const std::vector<std::string_view>& names) {
        for (std::string_view n : names) {
            if (fields_.find(n) == fields_.end()) {
                refusal_ = Refusal{400, "missing field: " + std::string(n)};
                return false;
            }
        }
        return true;
    }

    // Dereferences the lookup unchecked, so the name must be one that Require has already
    // accepted. A new Get in an operation therefore needs the same name in that operation's row of
    // OperationTable.
    const std::string& Get(std::string_view name) const { return fields_.find(name)->second; }

    // A field newer clients add: absent and empty are the same.
    std::string Optional(std::string_view name) const {
        auto it = fields_.find(name);
        return it == fields_.end() ? std::string() : it->second;
    }

    // Returns `ok` even when an earlier refusal is already held, so a caller can use the result to
    // guard a conversion or a dereference. The first refusal stays: with both `version` and `top`
    // bad, the reply names `version`, which is checked first.
    bool Check(bool ok, std::string_view name) {
        if (!ok && !refusal_) refusal_ = Refusal{400, "bad field: " + std::string(name)};
        return ok;
    }

    // Follows the same first-one-wins rule as Check, so the order of the checks decides the
    // status. An unknown game key is judged before the other fields and gives 403 even if they are
    // bad too.
    void Refuse(int status, std::string reason) {
        if (!refusal_) refusal_ = Refusal{status, std::move(reason)};
    }

    const std::optional<Refusal>& refusal() const { return refusal_; }

  private:
    const Fields& fields_;
    std::optional<Refusal> refusal_;
};

namespace {

// Compared with its case and its closing slash; what follows must be exactly an operation's name.
constexpr std::string_view kOperationPrefix = "/Services/Score.asmx/";

// Upper bounds that no honest play passes: a billion points, a day of play,
// ten thousand waves.
constexpr double kMaxScore = 1e9;
constexpr double kMaxSeconds = 86400;
constexpr double kMaxWave = 10000;

// A query that ran out of its time budget will likely do so again at once:
// ask the client to wait a little longer than for a full queue.
constexpr int kRetryAfterBudgetSeconds = 2;

// The three groups a play is filed under, and a list asks for.
template <class Request>
void ReadGroups(FieldReader& in, Request& r) {
    r.group1 = in.Get("group1");
    r.group2 = in.Get("group2");
    r.group3 = in.Get("group3");
    in.Check(IsValidGroup(r.group1), "group1");
    in.Check(IsValidGroup(r.group2), "group2");
    in.Check(IsValidGroup(r.group3), "group3");
}

// Only the header's side is lowered, so `wanted` must be given in lower case. An empty header
// matches no media type.
bool IsMediaType(std::string_view header, std::string_view wanted) {
    // Without a ';' find gives npos and substr takes the whole header. "Text/XML ; charset=utf-8"
    // is cut to "Text/XML ", and the trims below drop the space.
    std::string_view type = header.substr(0, header.find(';'));
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
    while (!type.empty() && (type.front() == ' ' || type.front() == '\t')) type.remove_prefix(1);
    return type.size() == wanted.size() &&
           std::equal(type.begin(), type.end(), wanted.begin(), [](char a, char b) {
               // The cast matters: std::tolower is undefined for a negative char, which a byte
               // above 127 can be.
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

// Both bounds are inclusive, and a number that did not parse fails. With `whole`, 12.5 is refused
// because its floor is 12, while "1E+1" is 10 and passes.
bool IsValue(const std::optional<double>& v, double max, bool whole) {
    return v && *v >= 0 && *v <= max && (!whole || std::floor(*v) == *v);
}

// Used for results from the store's workers and for lists answered from memory, so both get the
// same reply for the same outcome. For kBadField the result's text is the field's name.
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
        case Outcome::kBadField:
            return ErrorReply(400, "bad field: " + result.text, operation);
    }
    // Reached only by an outcome that no case names. With no default case, a compiler that checks
    // switches can warn when a new outcome is added without an answer.
    return ErrorReply(500, "internal error", operation);
}

}  // namespace

// Escapes the three characters that matter in element content. Quotes are left alone, so the
// output must not be put inside an attribute.
std::string XmlStringDocument(std::string_view text) {
    static constexpr std::string_view kHead =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<string>";
    static constexpr std::string_view kTail = "</string>";
    std::string out;
    // The sixteenth is room for escapes, each of which adds three or four characters. Text that
    // needs more still works and only costs a reallocation.
    out.reserve(kHead.size() + text.size() + text.size() / 16 + kTail.size());
    out.append(kHead);
    // Lists run to tens of kilobytes with few characters to escape: find
    // each with memchr (vectorised) and copy the runs between them whole.
    const char* p = text.data();
    const char* end = p + text.size();
    // Sees `p` by reference, so each call searches from wherever the loop has got to. It gives
    // `end` for a character not found, which lets min pick the nearest hit without a special case.
    auto next = [&](char c) {
        const void* at = std::memchr(p, c, static_cast<size_t>(end - p));
        return at ? static_cast<const char*>(at) : end;
    };
    const char* amp = next('&');
    const char* lt = next('<');
    const char* gt = next('>');
    size_t from = 0;
    // For "a<b&c" the first hit is at index 1: "a" and "&lt;" are written and `from` becomes 2.
    // The next is at 3: "b" and "&amp;" are written and `from` becomes 4. Then the three pointers
    // equal `end`, and the "c" is added after the loop.
    for (;;) {
        const char* at = std::min({amp, lt, gt});
        if (at == end) break;
        size_t index = static_cast<size_t>(at - text.data());
        out.append(text.substr(from, index - from));
        out.append(*at == '&' ? "&amp;" : *at == '<' ? "&lt;" : "&gt;");
        from = index + 1;
        p = at + 1;
        // Only the pointer just used is searched for again; the other two still point ahead of
        // `p`. Each character's search thus passes over the text once, however many hits there
        // are.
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

HttpReply BusyReply(std::string operation, int retryAfterSeconds) {
    HttpReply reply = ErrorReply(503, "the service is busy", std::move(operation));
    reply.headers.emplace_back("Retry-After", std::to_string(retryAfterSeconds));
    return reply;
}

// One row per operation: its name, the fields it requires, and its reader.
struct Handlers::Operation {
    std::string_view name;
    std::vector<std::string_view> fields;
    // Called by Dispatch only after Require has accepted `fields`, which is what lets the method
    // use Get freely.
    void (Handlers::*run)(const HttpRequestView&, FieldReader&, Respond&);
};

// Expects a path without its query. The pointer leads into the static table, so it stays valid
// after the call.
const Handlers::Operation* Handlers::FindOperation(std::string_view path) {
    if (path.substr(0, kOperationPrefix.size()) != kOperationPrefix) return nullptr;
    std::string_view name = path.substr(kOperationPrefix.size());
    for (const Operation& op : OperationTable())
        if (op.name == name) return &op;
    return nullptr;
}

Handlers::Handlers(ScoresService& service, std::vector<std::string> gameKeys, Metrics& metrics,
                   HandlerOptions options)
    : service_(service),
      gameKeys_(std::move(gameKeys)),
      metrics_(metrics),
      work_(std::make_unique<WorkQueue>(options.storeWorkers, options.storeQueue)) {}

// Jobs hold a bare `this` and use the service and the log, so the workers must end before those
// members go. After an earlier StopWork this stops the same queue a second time.
Handlers::~Handlers() {
    StopWork();
}

void Handlers::StopWork() {
    work_->Stop();
}

// Judges the path first, then the method, then the content type, so an unknown path is 404
// whatever its method. A request with an Expect header may be judged twice, by the server and
// again by Handle; the result depends only on the arguments and the fixed table.
std::optional<HttpReply> Handlers::Refusal(std::string_view method, std::string_view target,
                                           std::string_view contentType, Listener listener) const {
    std::string_view path = target.substr(0, target.find('?'));
    // On the public listener `/metrics` is not plain: it falls through to the operation lookup,
    // finds nothing and gets the same 404 as an unknown path.
    bool plain = path == "/healthz" || (path == "/metrics" && listener == Listener::kOperations);
    if (plain) {
        std::string operation(path.substr(1));
        if (method != "GET" && method != "HEAD") {
            HttpReply reply = ErrorReply(405, "method not allowed", operation);
            reply.headers.emplace_back("Allow", "GET, HEAD");
            return reply;
        }
        return std::nullopt;
    }
    const Operation* op = listener == Listener::kPublic ? FindOperation(path) : nullptr;
    // The operation stays "other", so paths made up by clients do not each become a name in the
    // log and the metrics.
    if (!op) return ErrorReply(404, "unknown path");
    std::string name(op->name);
    if (method != "POST") {
        HttpReply reply = ErrorReply(405, "method not allowed", name);
        reply.headers.emplace_back("Allow", "POST");
        return reply;
    }
    if (!IsMediaType(contentType, "application/x-www-form-urlencoded")) {
        return ErrorReply(415, "the body must be application/x-www-form-urlencoded", name);
    }
    return std::nullopt;
}

// The promise is captured by reference because std::function needs a copyable target and a promise
// can only be moved. It stays alive long enough since this call waits for the answer. On a store
// worker the wait could be for a job that needs that same worker.
HttpReply Handlers::Handle(const HttpRequestView& request) {
    std::promise<HttpReply> answer;
    std::future<HttpReply> reply = answer.get_future();
    Handle(request, [&answer](HttpReply r) { answer.set_value(std::move(r)); });
    return reply.get();
}

void Handlers::Handle(const HttpRequestView& request, Respond respond) {
    if (auto refused =
            Refusal(request.method, request.target, request.contentType, request.listener)) {
        return respond(std::move(*refused));
    }
    std::string_view path = request.target.substr(0, request.target.find('?'));
    if (path == "/healthz" || path == "/metrics") {
        HttpReply reply;
        reply.operation = std::string(path.substr(1));
        reply.contentType = "text/plain; charset=utf-8";
        if (path == "/healthz") {
            // Starts false so that an exception from the check reads as an unavailable store. The
            // check runs on the calling thread and takes no place in the store's queue.
            bool ok = false;
            try {
                ok = service_.Healthy();
            } catch (const std::exception&) {
            }
            reply.status = ok ? 200 : 503;
            reply.body = ok ? "ok\n" : "store unavailable\n";
        } else {
            // The content type of the Prometheus text format, in place of the plain one set above.
            reply.contentType = "text/plain; version=0.0.4; charset=utf-8";
            reply.body = metrics_.Render();
        }
        return respond(std::move(reply));
    }
    // FindOperation cannot give null here: Refusal has already answered every path that is neither
    // plain nor in the table.
    Dispatch(*FindOperation(path), request, respond);
}

void Handlers::Dispatch(const Operation& op, const HttpRequestView& request, Respond& respond) {
    std::string name(op.name);
    std::string why;
    std::optional<Fields> fields = ParseForm(request.body, &why);
    if (!fields) return respond(ErrorReply(400, why, name));
    FieldReader in(*fields);
    if (!in.Require(op.fields))
        return respond(ErrorReply(in.refusal()->status, in.refusal()->reason, name));
    // Covers only what runs on this thread; a job has its own handlers in OnStore. `respond` can
    // still be used in the catch because OnStore copies it into the job instead of moving it.
    try {
        (this->*op.run)(request, in, respond);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: failed: %s\n", name.c_str(), e.what());
        respond(ErrorReply(500, "internal error", name));
    }
}

void Handlers::OnStore(const std::string& operation, std::function<Result()> work,
                       Respond& respond) {
    // The job owns copies of the name, the work and `respond`, since the request's views may be
    // gone when a worker gets to it.
    auto job = [this, operation, work = std::move(work), respond]() {
        HttpReply reply;
        // Each branch only fills `reply`, and the one call to respond comes after them. A timeout
        // is caught first so that it gets the longer Retry-After instead of the plain 503 for a
        // failed store.
        try {
            reply = Answer(work(), operation);
        } catch (const StoreTimeout& e) {
            storeLog_.Line(operation + ": " + e.what());
            reply = BusyReply(operation, kRetryAfterBudgetSeconds);
        } catch (const StoreError& e) {
            // The store's own words: they name what failed, never a field value.
            storeLog_.Line(operation + ": store failed: " + e.what());
            reply = ErrorReply(503, "the store is unavailable", operation);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: failed: %s\n", operation.c_str(), e.what());
            reply = ErrorReply(500, "internal error", operation);
        }
        respond(std::move(reply));
    };
    // A refused job is never run, so the answer must come from here, on the caller's thread and
    // with the default wait of one second.
    if (!work_->TrySubmit(std::move(job))) {
        storeLog_.Line(operation + ": the store's queue is full; answering 503");
        respond(BusyReply(operation));
    }
}

namespace {

// A user key we never could have issued names nobody.
void CheckUserKeyForm(FieldReader& in, const std::string& key) {
    if (!IsGuidForm(key, false)) in.Refuse(403, "unknown user key");
}

// Called once the checks are done and before work is queued. A held refusal means the request
// struct may be incomplete and must not reach the service.
std::optional<HttpReply> Refused(const FieldReader& in, const std::string& name) {
    if (in.refusal()) return ErrorReply(in.refusal()->status, in.refusal()->reason, name);
    return std::nullopt;
}

}  // namespace

void Handlers::CreateUser(const HttpRequestView& request, FieldReader& in, Respond& respond) {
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
    if (auto no = Refused(in, "CreateUser")) return respond(std::move(*no));
    // `r` is captured by value: the job may run after this method has returned.
    OnStore(
        "CreateUser", [this, r] { return service_.CreateUser(r); }, respond);
}

void Handlers::ChangeUserNick(const HttpRequestView&, FieldReader& in, Respond& respond) {
    ChangeNickRequest r;
    r.nick = in.Get("nick");
    r.userKey = in.Get("userKey");
    in.Check(IsValidNick(r.nick), "nick");
    // Checked for its form only; the request struct does not carry it to the service.
    in.Check(IsValidDeviceField(in.Get("deviceID")), "deviceID");
    CheckUserKeyForm(in, r.userKey);
    if (auto no = Refused(in, "ChangeUserNick")) return respond(std::move(*no));
    OnStore(
        "ChangeUserNick", [this, r] { return service_.ChangeUserNick(r); }, respond);
}

void Handlers::AddScore(const HttpRequestView&, FieldReader& in, Respond& respond) {
    AddScoreRequest r;
    r.gameKey = in.Get("gameKey");
    if (std::find(gameKeys_.begin(), gameKeys_.end(), r.gameKey) == gameKeys_.end())
        in.Refuse(403, "unknown game key");
    // A comparison of text, so "01" and "1.0" are refused as well.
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
    ReadGroups(in, r);
    r.userKey = in.Get("userKey");
    CheckUserKeyForm(in, r.userKey);
    r.playId = in.Optional("playId");
    // Absent and empty both pass, for clients that do not send the field.
    in.Check(r.playId.empty() || IsValidPlayId(r.playId), "playId");
    std::string playedAt = in.Optional("playedAt");
    if (!playedAt.empty()) {
        std::optional<int64_t> ticks = ParseInteger(playedAt);
        // Set only when the check passes; otherwise the struct keeps its initial value, which is
        // also what an absent field leaves.
        if (in.Check(ticks && *ticks > 0, "playedAt")) r.playedAtTicks = *ticks;
    }
    if (auto no = Refused(in, "AddScore")) return respond(std::move(*no));
    // The dereferences must stay below the Refused test: a number that did not parse has failed
    // IsValue, so the method has already returned.
    r.value1 = *v1;
    r.value2 = *v2;
    r.value3 = *v3;
    OnStore(
        "AddScore", [this, r] { return service_.AddScore(r); }, respond);
}

void Handlers::GetScoresList(const HttpRequestView& request, FieldReader& in, Respond& respond) {
    ListRequest r;
    r.gameKey = in.Get("gameKey");
    if (std::find(gameKeys_.begin(), gameKeys_.end(), r.gameKey) == gameKeys_.end())
        in.Refuse(403, "unknown game key");
    in.Check(in.Get("version") == "1", "version");
    r.userKey = in.Get("userKey");
    std::optional<int64_t> top = ParseInteger(in.Get("top"));
    // Large values are capped, not refused: "250" becomes 100, while "0" and "-5" are a bad field.
    // The cap is taken in 64 bits before the cast, so a huge value cannot be cut to a wrong int.
    if (in.Check(top && *top > 0, "top")) r.top = static_cast<int>(std::min<int64_t>(*top, 100));
    r.language = in.Get("language");
    r.difficult = in.Get("difficult");
    r.gameMode = in.Get("gameMode");
    in.Check(IsListLanguage(r.language), "language");
    // Unlike in AddScore, an empty difficulty or mode is accepted in a list request.
    in.Check(r.difficult.empty() || IsDifficultName(r.difficult), "difficult");
    in.Check(r.gameMode.empty() || IsGameModeName(r.gameMode), "gameMode");
    ReadGroups(in, r);
    std::optional<int64_t> days = ParseInteger(in.Get("lastDays"));
    // Out of range is refused here, not capped as `top` is: 0 and 3650 pass, 3651 does not.
    if (in.Check(days && *days >= 0 && *days <= 3650, "lastDays"))
        r.lastDays = static_cast<int>(*days);
    // The position in this array is the index in `sortVal`, and the names must match the
    // operation's row in the table.
    const char* sortNames[3] = {"sortVal1", "sortVal2", "sortVal3"};
    for (int i = 0; i < 3; ++i) {
        std::optional<int64_t> v = ParseInteger(in.Get(sortNames[i]));
        if (in.Check(v.has_value(), sortNames[i])) r.sortVal[i] = *v;
    }
    // Only the orders the store reads off an index (the game's two, and
    // newest first): any other would be sorted whole, at a cost that grows
    // with the plays.
    in.Check(OrderOf(SortKeysFrom(r.sortVal)) != ListOrder::kOther, "sortVal1");
    r.clientAddress = request.clientAddress;
    if (auto no = Refused(in, "GetScoresList")) return respond(std::move(*no));
    // A malformed key is no key: the list is public either way.
    if (!IsGuidForm(r.userKey, false)) r.userKey.clear();
    // The same few lists are asked for again and again: one in memory is
    // answered here, without a turn on the store's threads.
    if (std::optional<Result> fromMemory = service_.ListFromMemory(r)) {
        return respond(Answer(*fromMemory, "GetScoresList"));
    }
    // `r` is copied after a malformed key has been cleared, so the store works from the same
    // request as the lookup in memory.
    OnStore(
        "GetScoresList", [this, r] { return service_.ListFromStore(r); }, respond);
}

// Built on first use, which C++ makes safe between threads, and not changed afterwards. A new
// operation needs a row and a method. `playId` and `playedAt` are left out of AddScore's row
// because Require would otherwise refuse clients that do not send them.
const std::vector<Handlers::Operation>& Handlers::OperationTable() {
    static const std::vector<Operation> table = {
        {"CreateUser",
         {"nick", "language", "deviceID", "deviceName", "deviceType", "deviceOs"},
         &Handlers::CreateUser},
        {"ChangeUserNick", {"nick", "userKey", "deviceID"}, &Handlers::ChangeUserNick},
        {"AddScore",
         {"gameKey", "version", "value1", "value2", "value3", "difficult", "gameMode", "userKey",
          "group1", "group2", "group3"},
         &Handlers::AddScore},
        {"GetScoresList",
         {"gameKey", "version", "userKey", "top", "language", "difficult", "gameMode", "group1",
          "group2", "group3", "lastDays", "sortVal1", "sortVal2", "sortVal3"},
         &Handlers::GetScoresList},
    };
    return table;
}

}  // namespace scores

#pragma once
// The HTTP face of the service: routes a request, checks every field, and
// turns the meaning layer's answer into the reply. Knows no sockets (the
// server hands it whole requests) and no SQL.
//
// Checking happens on the caller's (an HTTP) thread; what needs the store is
// handed to a bounded pool of store workers and answered from there, so a
// slow query never holds up `/healthz`, a cached list or a bad request.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "log_throttle.h"
#include "metrics.h"
#include "scores_service.h"
#include "work_queue.h"

namespace scores {

// Which listener a request came in on: the public one serves the protocol
// and `/healthz`; the operations one `/metrics` and `/healthz`.
enum class Listener { kPublic, kOperations };

struct HttpRequestView {
    std::string_view method;
    std::string_view target;
    std::string_view contentType;
    std::string_view body;
    std::string clientAddress;
    Listener listener = Listener::kPublic;
    std::string_view acceptEncoding;  // for the site's files (web_root.h)
    std::string_view ifNoneMatch;
};

struct HttpReply {
    int status = 200;
    std::string contentType = "text/xml; charset=utf-8";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string operation;  // for the access log and the metrics
};

// The reply document: an XML "string" element holding `text`, escaped.
std::string XmlStringDocument(std::string_view text);

// An error in the same form, with a short reason that never quotes input.
HttpReply ErrorReply(int status, std::string_view reason, std::string operation = "other");

// 503 with the Retry-After a client should honour.
HttpReply BusyReply(std::string operation, int retryAfterSeconds = 1);

struct HandlerOptions {
    size_t storeWorkers = 8;
    size_t storeQueue = 256;  // requests waiting for a worker; more get 503 at once
};

class FieldReader;

class Handlers {
  public:
    using Respond = std::function<void(HttpReply)>;

    Handlers(ScoresService& service, std::vector<std::string> gameKeys, Metrics& metrics,
             HandlerOptions options = {});
    ~Handlers();

    // Answers `request` through `respond`: at once on this thread, or later
    // on a store worker. `respond` is called exactly once. The view need only
    // live until this returns.
    void Handle(const HttpRequestView& request, Respond respond);

    // The same, waiting for the answer (for tests and callers that block).
    HttpReply Handle(const HttpRequestView& request);

    // The answer a request gets from its headers alone, when they already
    // decide it (unknown path, wrong method or content type): lets the
    // server answer `Expect: 100-continue` with the final status.
    std::optional<HttpReply> Refusal(std::string_view method, std::string_view target,
                                     std::string_view contentType, Listener listener) const;

    // Finishes the store work already accepted and stops its threads. Call
    // after the HTTP server has stopped, before it is destroyed.
    void StopWork();

  private:
    struct Operation;
    static const std::vector<Operation>& OperationTable();
    static const Operation* FindOperation(std::string_view path);
    void Dispatch(const Operation& op, const HttpRequestView& request, Respond& respond);
    void CreateUser(const HttpRequestView& request, FieldReader& in, Respond& respond);
    void ChangeUserNick(const HttpRequestView& request, FieldReader& in, Respond& respond);
    void AddScore(const HttpRequestView& request, FieldReader& in, Respond& respond);
    void GetScoresList(const HttpRequestView& request, FieldReader& in, Respond& respond);
    // Runs `work` on a store worker and answers its result; 503 at once when
    // the queue is full.
    void OnStore(const std::string& operation, std::function<Result()> work, Respond& respond);

    ScoresService& service_;
    std::vector<std::string> gameKeys_;
    Metrics& metrics_;
    ThrottledLog storeLog_;
    std::unique_ptr<WorkQueue> work_;
};

}  // namespace scores

#pragma once
// The HTTP face of the service: routes a request, checks every field, and
// turns the meaning layer's answer into the reply. Knows no sockets (the
// server hands it whole requests) and no SQL.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "metrics.h"
#include "scores_service.h"

namespace scores {

struct HttpRequestView {
    std::string_view method;
    std::string_view target;
    std::string_view contentType;
    std::string_view body;
    std::string clientAddress;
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

class Handlers {
  public:
    Handlers(ScoresService& service, std::vector<std::string> gameKeys, Metrics& metrics);

    HttpReply Handle(const HttpRequestView& request);

  private:
    HttpReply Operation(const std::string& name, const HttpRequestView& request);

    ScoresService& service_;
    std::vector<std::string> gameKeys_;
    Metrics& metrics_;
};

}  // namespace scores

#pragma once
// The HTTP form client over libcurl: requests run on one background thread and
// are completed on the main thread by Poll().
//
// Only https addresses are fetched, with the peer's certificate and host name
// checked; plain http is allowed to this machine alone (loopback), where
// nothing travels over a network.
#include <cstddef>
#include <memory>
#include <string>

#include "engine/http.h"

namespace curlhttp {

// The largest reply kept: a list of 100 plays with the longest nicknames,
// every character escaped, is well under 200 KiB. Anything larger is a broken
// or hostile server, and is refused rather than stored or parsed.
constexpr size_t kDefaultMaxReplyBytes = 1024 * 1024;

struct HttpOptions {
    std::string caFile;  // certificates to trust instead of the system's (a self-hosted service)
    size_t maxReplyBytes = kDefaultMaxReplyBytes;
};

std::unique_ptr<engine::IHttp> CreateHttp(const HttpOptions& options = {});

// Why a request to this address is refused before it starts, or empty when
// it may go: the scheme must be https, or http with a loopback host.
std::string RefusalFor(const std::string& url);

}  // namespace curlhttp

#pragma once
// The HTTP form client over libcurl: requests run on one background thread and
// are completed on the main thread by Poll().
//
// Only https addresses are fetched, with the peer's certificate and host name
// checked; plain http is allowed to this machine alone (loopback), where
// nothing travels over a network.
#include <memory>
#include <string>

#include "engine/http.h"

namespace curlhttp {

struct HttpOptions {
    std::string caFile;  // certificates to trust instead of the system's (a self-hosted service)
};

std::unique_ptr<engine::IHttp> CreateHttp(const HttpOptions& options = {});

// Why a request to this address is refused before it starts, or empty when
// it may go: the scheme must be https, or http with a loopback host.
std::string RefusalFor(const std::string& url);

}  // namespace curlhttp

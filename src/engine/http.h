#pragma once
// The HTTP form client: POST an ordered list of text fields to an address. The
// request runs in the background; its result is completed on the main thread
// when the frame loop polls, so a routine can co_await it.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/routine.h"

namespace engine {

using FormFields = std::vector<std::pair<std::string, std::string>>;

struct HttpResult {
    bool ok = false;  // completed with a 2xx status
    long status = 0;
    std::string text;   // response body
    std::string error;  // empty when ok
};

// True for a host name or address that can only mean this machine:
// "localhost", 127.0.0.0/8 and ::1 (with or without brackets). A name such as
// "127.example.org" is a name like any other. Plain http is allowed only there.
bool IsLoopbackHost(const std::string& host);

class IHttp {
  public:
    virtual ~IHttp() = default;
    virtual Pending<HttpResult> PostForm(const std::string& url, const FormFields& fields) = 0;
    // Called by the frame loop on the main thread: completes finished requests.
    virtual void Poll() = 0;
    // Requests posted and not yet completed by Poll.
    virtual size_t InFlight() const = 0;
};

}  // namespace engine

#pragma once
// Handing a file to other applications (the phone's send action).
#include <string>

namespace engine {

struct ShareRequest {
    std::string filePath;
    std::string subject;
    std::string mimeType;
};

class IShare {
public:
    virtual ~IShare() = default;
    // Returns false when the system refused the request.
    virtual bool Share(const ShareRequest& request) = 0;
};

}  // namespace engine

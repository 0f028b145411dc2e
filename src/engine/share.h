#pragma once
// Handing a file to other applications (the phone's send action).
#include <string>

namespace engine {

struct ShareRequest {
    std::string filePath;
    std::string subject;
    std::string mimeType;
};

struct ShareResult {
    bool ok = false;
    // Where the player can find the picture, when the platform keeps a copy
    // somewhere the player looks (empty when the system took it over).
    std::string savedTo;
    std::string error;  // why it failed, for the log
};

class IShare {
  public:
    virtual ~IShare() = default;
    // Called only once the file is complete.
    virtual ShareResult Share(const ShareRequest& request) = 0;
};

}  // namespace engine

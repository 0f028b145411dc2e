#pragma once
// Files in the application's persistent data folder.
#include <optional>
#include <string>
#include <string_view>

namespace engine {

class IFiles {
public:
    virtual ~IFiles() = default;
    virtual std::string DataPath() const = 0;  // persistent data folder, no trailing slash
    virtual bool Exists(const std::string& path) const = 0;
    virtual std::optional<std::string> ReadText(const std::string& path) const = 0;
    // Replaces the file atomically: a crash leaves the old or the new content.
    virtual bool WriteText(const std::string& path, std::string_view text) = 0;
    virtual std::string Join(std::string_view a, std::string_view b) const = 0;
};

}  // namespace engine

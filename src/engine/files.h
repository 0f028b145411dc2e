#pragma once
// Files in the application's persistent data folder.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// What a locked update does with the file it was shown.
struct FileChange {
    enum class Kind {
        Keep,             // write nothing
        Write,            // replace the file with text
        SetAsideAndWrite  // keep the old content under a new name, then write text
    };
    Kind kind = Kind::Keep;
    std::string text;

    static FileChange Keep() { return {}; }
    static FileChange Write(std::string t) { return {Kind::Write, std::move(t)}; }
    static FileChange SetAsideAndWrite(std::string t) {
        return {Kind::SetAsideAndWrite, std::move(t)};
    }
};

class IFiles {
  public:
    using Change = std::function<FileChange(const std::optional<std::string>& current)>;

    virtual ~IFiles() = default;
    virtual std::string DataPath() const = 0;  // persistent data folder, no trailing slash
    virtual bool Exists(const std::string& path) const = 0;
    virtual std::optional<std::string> ReadText(const std::string& path) const = 0;
    // Replaces the file atomically: a crash leaves the old or the new content.
    virtual bool WriteText(const std::string& path, std::string_view text) = 0;
    // Read, change and write as one step against every other process updating
    // the same file this way: the file is read under an exclusive lock, shown
    // to `change` (nullopt when there is no such file), and the change is made
    // before the lock is let go. An existing file that cannot be read is not
    // shown to `change` and never written over. Returns false with the reason
    // in `error`; `asideName` gets the name the old content was kept under.
    virtual bool UpdateText(const std::string& path, const Change& change, std::string& error,
                            std::string* asideName = nullptr) = 0;
    virtual std::string Join(std::string_view a, std::string_view b) const = 0;
};

}  // namespace engine

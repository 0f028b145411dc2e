#pragma once
// The platform's debug and error log: single lines, two levels. Tests install a
// capture to read what was written.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Debug, Error };

struct LogLine {
    LogLevel level;
    std::string text;
};

class Log {
  public:
    using Sink = std::function<void(LogLevel, std::string_view)>;

    static void Debug(std::string_view line);
    static void Error(std::string_view line);

    // Replaces where lines go (stderr by default). Returns the previous sink.
    static Sink SetSink(Sink sink);
    static void Quiet(bool quiet);  // drop debug lines from the default sink
};

// Collects every line written while it lives; the previous sink is restored after.
class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<LogLine>& lines() const { return lines_; }
    int CountErrors() const;
    int CountContaining(std::string_view part) const;
    bool Contains(std::string_view part) const { return CountContaining(part) > 0; }
    std::string All() const;
    void Clear() { lines_.clear(); }

  private:
    std::vector<LogLine> lines_;
    Log::Sink previous_;
};

}  // namespace engine

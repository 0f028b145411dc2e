/*
 * Passes each line to one process-wide sink while holding a mutex, so lines from several threads
 * stay whole and the sink is not swapped during a call. The mutex is not recursive, so a sink must
 * not log or call SetSink itself. LogCapture installs itself as the sink and puts the former one
 * back, so nested captures must end in reverse order.
 */
#include "engine/log.h"

#include <cstdio>
#include <mutex>

namespace engine {
namespace {
bool g_quiet = false;
std::mutex g_mutex;

void DefaultSink(LogLevel level, std::string_view line) {
    if (level == LogLevel::Debug && g_quiet) return;
    // The precision bounds the print, as a string_view need not end in a null.
    std::fprintf(stderr, "%s%.*s\n", level == LogLevel::Error ? "[error] " : "[debug] ",
                 static_cast<int>(line.size()), line.data());
}

Log::Sink& CurrentSink() {
    static Log::Sink sink = DefaultSink;
    return sink;
}
}  // namespace

void Log::Debug(std::string_view line) {
    std::lock_guard lock(g_mutex);
    CurrentSink()(LogLevel::Debug, line);
}

void Log::Error(std::string_view line) {
    std::lock_guard lock(g_mutex);
    CurrentSink()(LogLevel::Error, line);
}

Log::Sink Log::SetSink(Sink sink) {
    std::lock_guard lock(g_mutex);
    Sink old = std::move(CurrentSink());
    // An empty sink selects the default, so the stored function stays callable.
    CurrentSink() = sink ? std::move(sink) : Sink(DefaultSink);
    return old;
}

void Log::Quiet(bool quiet) {
    g_quiet = quiet;
}

LogCapture::LogCapture() {
    previous_ = Log::SetSink([this](LogLevel level, std::string_view line) {
        lines_.push_back({level, std::string(line)});
    });
}

LogCapture::~LogCapture() {
    Log::SetSink(std::move(previous_));
}

int LogCapture::CountErrors() const {
    int n = 0;
    for (const auto& l : lines_) n += l.level == LogLevel::Error;
    return n;
}

int LogCapture::CountContaining(std::string_view part) const {
    int n = 0;
    for (const auto& l : lines_) n += l.text.find(part) != std::string::npos;
    return n;
}

std::string LogCapture::All() const {
    std::string s;
    for (const auto& l : lines_) {
        s += l.level == LogLevel::Error ? "E " : "D ";
        s += l.text;
        s += '\n';
    }
    return s;
}

}  // namespace engine

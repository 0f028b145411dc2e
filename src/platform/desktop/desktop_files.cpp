#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/log.h"
#include "platform/desktop/desktop.h"

namespace desktop {
namespace {
std::string Reason(const char* what, int err) { return std::string(what) + ": " + std::strerror(err); }

std::string ParentOf(const std::string& path) {
    std::filesystem::path p(path);
    std::string parent = p.parent_path().string();
    return parent.empty() ? "." : parent;
}

// Makes the rename itself durable; a failure here is not worth failing the write.
void SyncFolder(const std::string& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}
}  // namespace

std::string TempPathFor(const std::string& path) { return path + ".tmp"; }

bool WriteFileAtomic(const std::string& path, std::string_view text, std::string& error) {
    const std::string temp = TempPathFor(path);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = Reason("open", errno);
        return false;
    }
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = Reason("write", errno);
            ::close(fd);
            ::unlink(temp.c_str());
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0) {
        error = Reason("fsync", errno);
        ::close(fd);
        ::unlink(temp.c_str());
        return false;
    }
    if (::close(fd) != 0) {
        error = Reason("close", errno);
        ::unlink(temp.c_str());
        return false;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        error = Reason("rename", errno);
        ::unlink(temp.c_str());
        return false;
    }
    SyncFolder(ParentOf(path));
    return true;
}

bool DiskFiles::Exists(const std::string& path) const {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

std::optional<std::string> DiskFiles::ReadText(const std::string& path) const { return ReadFile(path); }

std::optional<std::string> ReadFile(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(out).str();
}

bool DiskFiles::WriteText(const std::string& path, std::string_view text) {
    std::string error;
    if (WriteFileAtomic(path, text, error)) return true;
    engine::Log::Error("Could not write " + path + ": " + error);
    return false;
}

std::string DiskFiles::Join(std::string_view a, std::string_view b) const {
    if (a.empty()) return std::string(b);
    if (b.empty()) return std::string(a);
    while (!b.empty() && b.front() == '/') b.remove_prefix(1);
    std::string out(a);
    if (out.back() != '/') out += '/';
    out += b;
    return out;
}

}  // namespace desktop

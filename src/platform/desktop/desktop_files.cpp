#include <fcntl.h>
#include <sys/file.h>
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
std::string Reason(const char* what, int err) {
    return std::string(what) + ": " + std::strerror(err);
}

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

std::string TempPathFor(const std::string& path) {
    return path + ".tmp-" + std::to_string(::getpid());
}

std::string LockPathFor(const std::string& path) {
    return path + ".lock";
}

std::string AsideName(const std::string& path) {
    const std::string stamp = SystemClock().Now().Format("yyyyMMdd-HHmmss");
    const std::string base = path + ".damaged-" + stamp;
    std::error_code ec;
    std::string name = base;
    for (int i = 1; std::filesystem::exists(name, ec); ++i) name = base + "-" + std::to_string(i);
    return name;
}

FileLock::FileLock(const std::string& path) {
    const std::string lockPath = LockPathFor(path);
    fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        error_ = Reason("open lock", errno);
        return;
    }
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        error_ = Reason("lock", errno);
        ::close(fd_);
        fd_ = -1;
        return;
    }
}

FileLock::~FileLock() {
    // Closing lets go of the lock. The lock file stays: removing it would let
    // two writers lock two different files of one name.
    if (fd_ >= 0) ::close(fd_);
}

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

std::optional<std::string> DiskFiles::ReadText(const std::string& path) const {
    return ReadFile(path);
}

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

bool DiskFiles::UpdateText(const std::string& path, const Change& change, std::string& error,
                           std::string* asideName) {
    FileLock lock(path);
    if (!lock.locked()) {
        error = lock.error();
        return false;
    }
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    std::optional<std::string> current;
    if (status.type() != std::filesystem::file_type::not_found) {
        current = ReadFile(path);
        if (!current) {
            error = "cannot read the file";
            return false;
        }
    }
    engine::FileChange c = change(current);
    if (c.kind == engine::FileChange::Kind::Keep) return true;
    if (c.kind == engine::FileChange::Kind::SetAsideAndWrite && current) {
        // A second name for the same bytes costs nothing; where links are not
        // to be had, the bytes just read are written out again.
        const std::string aside = AsideName(path);
        if (::link(path.c_str(), aside.c_str()) != 0 && !WriteFileAtomic(aside, *current, error)) {
            error = "cannot keep the old file aside: " + error;
            return false;
        }
        if (asideName) *asideName = aside;
    }
    return WriteFileAtomic(path, c.text, error);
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

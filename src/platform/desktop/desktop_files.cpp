#include <fcntl.h>
#include <signal.h>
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

// A bare name such as "prefs.json" has an empty parent, which open() would refuse, so it becomes
// ".".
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

// Staying in the target's folder keeps both names on one file system, which rename() needs. The
// process id keeps two processes apart but not two threads: those must not write the same path at
// once.
std::string TempPathFor(const std::string& path) {
    return path + ".tmp-" + std::to_string(::getpid());
}

// The lock needs a file of its own: each write renames a new file over path, and a lock held on
// the old one would not stop a process that opens the new one.
std::string LockPathFor(const std::string& path) {
    return path + ".lock";
}

std::string AsideName(const std::string& path) {
    const std::string stamp = SystemClock().Now().Format("yyyyMMdd-HHmmss");
    const std::string base = path + ".damaged-" + stamp;
    std::error_code ec;
    std::string name = base;
    // The time has a resolution of one second, so a second damaged file within it gets "-1", then
    // "-2". An error from exists() counts as a free name and ends the loop.
    for (int i = 1; std::filesystem::exists(name, ec); ++i) name = base + "-" + std::to_string(i);
    return name;
}

// Waits until the lock is free. On failure fd_ is left negative and error_ holds the reason, so
// the caller has to check before relying on the lock. flock() is advisory: it holds back only
// those who also take it.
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

bool WriteFileAtomic(const std::string& path, std::string_view text, std::string& error,
                     unsigned mode) {
    const std::string temp = TempPathFor(path);
    // A scratch file left by a copy that died with this number is replaced
    // whole, with this write's own permission.
    ::unlink(temp.c_str());
    // The rename puts this new file in place of the old one, so the target ends up with this mode,
    // less the umask, and not with the permissions it had before.
    int fd =
        ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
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
            // The reason is taken first, as close() and unlink() may change errno.
            error = Reason("write", errno);
            ::close(fd);
            ::unlink(temp.c_str());
            return false;
        }
        // write() may take only part of the text: if 6 of 10 bytes went out, p moves on by 6 and
        // the loop goes round for the last 4.
        p += n;
        left -= static_cast<size_t>(n);
    }
    // The bytes must reach the disk before the rename does, or a power cut could leave the real
    // name on an empty or partial file.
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
    // Readers see either the whole old file or the whole new one, since rename() swaps the name in
    // one step.
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        error = Reason("rename", errno);
        ::unlink(temp.c_str());
        return false;
    }
    SyncFolder(ParentOf(path));
    return true;
}

int RemoveStaleTemps(const std::string& dir) {
    static constexpr std::string_view kMark = ".tmp-";
    int removed = 0;
    uintmax_t bytes = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        const size_t at = name.rfind(kMark);
        if (at == std::string::npos || at == 0) continue;
        const std::string digits = name.substr(at + kMark.size());
        if (digits.empty() || digits.size() > 9 ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const pid_t pid = static_cast<pid_t>(std::stol(digits));
        // Another copy writing right now owns its scratch file, and so may
        // this one: a store's writer thread can be finishing a write. One of
        // this number left by a dead copy is replaced by this one's next
        // write of that file.
        if (pid == ::getpid() || (pid > 0 && (::kill(pid, 0) == 0 || errno != ESRCH))) continue;
        std::error_code e2;
        if (!entry.is_regular_file(e2)) continue;
        const uintmax_t size = entry.file_size(e2);
        if (std::filesystem::remove(entry.path(), e2)) {
            ++removed;
            if (size != static_cast<uintmax_t>(-1)) bytes += size;
        }
    }
    if (removed > 0)
        engine::Log::Error("Removed " + std::to_string(removed) +
                           " unfinished scratch file(s) of an interrupted write from " + dir +
                           " (" + std::to_string(bytes) + " bytes)");
    return removed;
}

bool DiskFiles::Exists(const std::string& path) const {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

std::optional<std::string> DiskFiles::ReadText(const std::string& path) const {
    return ReadFile(path);
}

// Gives nothing for a missing path, a folder or a device. An empty file gives an empty string, so
// callers can tell the two apart.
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
    // Only a file known to be missing counts as absent. If the status cannot be found out,
    // ReadFile is tried and its failure stops the update, so unseen content is not overwritten.
    if (status.type() != std::filesystem::file_type::not_found) {
        current = ReadFile(path);
        if (!current) {
            error = "cannot read the file";
            return false;
        }
    }
    // The lock is held while change runs, so change must not update the same path: a second
    // FileLock would wait for this one for ever.
    engine::FileChange c = change(current);
    if (c.kind == engine::FileChange::Kind::Keep) return true;
    if (c.kind == engine::FileChange::Kind::SetAsideAndWrite && current) {
        // A second name for the same bytes costs nothing; where links are not
        // to be had, the bytes just read are written out again.
        const std::string aside = AsideName(path);
        // After a link, the final rename replaces only the name path; the old bytes live on under
        // aside. If that final write fails, the old file is still under both names.
        if (::link(path.c_str(), aside.c_str()) != 0 && !WriteFileAtomic(aside, *current, error)) {
            error = "cannot keep the old file aside: " + error;
            return false;
        }
        if (asideName) *asideName = aside;
    }
    return WriteFileAtomic(path, c.text, error);
}

// Slashes at the seam shrink to one: "saves/" and "/a.txt" give "saves/a.txt". If a is empty, b is
// returned as it is, leading slash included.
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

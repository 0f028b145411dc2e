#pragma once
// Desktop backends that need no window: preferences and files on disk, the
// system clock and facts about the machine. The headless run uses them too.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "engine/clock.h"
#include "engine/device.h"
#include "engine/files.h"
#include "engine/prefs.h"
#include "platform/headless/headless.h"

namespace desktop {

// The scratch file that an atomic write of `path` goes through; it sits in the
// same folder so that the final rename never crosses file systems, and it is
// this process's own, so two copies of the game never write into one scratch file.
std::string TempPathFor(const std::string& path);

// The companion file whose advisory lock guards read-change-write of `path`.
std::string LockPathFor(const std::string& path);

// A name beside `path` that no file has yet, for keeping a damaged file:
// path.damaged-YYYYMMDD-HHMMSS, with -1, -2, ... when that one is taken.
std::string AsideName(const std::string& path);

// Holds an exclusive advisory lock (flock) on path's lock file while it lives.
class FileLock {
  public:
    explicit FileLock(const std::string& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool locked() const { return fd_ >= 0; }
    const std::string& error() const { return error_; }

  private:
    int fd_ = -1;
    std::string error_;
};

// Replaces `path` with `text`: the old content or the new one, never a mix.
// On failure returns false with the reason in `error`, and the old file stays.
// `mode` is the new file's permission (less the umask).
bool WriteFileAtomic(const std::string& path, std::string_view text, std::string& error,
                     unsigned mode = 0644);

// Removes the scratch files (TempPathFor) in `dir` that no running process
// owns: a copy killed while writing leaves its own behind, and nothing else
// ever would. Returns how many were removed.
int RemoveStaleTemps(const std::string& dir);

// The whole of a file, or nothing when it cannot be read.
std::optional<std::string> ReadFile(const std::string& path);

// Preferences in "prefs.json" of the data folder: the in-memory store, written
// through to the file at every change.
class FilePrefs : public headless::Prefs {
  public:
    static constexpr const char* kFileName = "prefs.json";

    // With finishInBackground, writing a change to disk (and its waits for
    // the disk) happens on a thread of its own, so a setting changed during
    // play does not stall a frame. The file's lock is held until the file is
    // replaced: another copy, or this one's next change, reads it with the
    // change in it.
    explicit FilePrefs(std::string dataDir, bool finishInBackground = false);
    ~FilePrefs() override;
    FilePrefs(const FilePrefs&) = delete;
    FilePrefs& operator=(const FilePrefs&) = delete;

    void SetInt(std::string_view key, int v) override;
    void SetFloat(std::string_view key, float v) override;
    void SetString(std::string_view key, std::string_view v) override;
    void DeleteKey(std::string_view key) override;
    void UpdateInt(std::string_view key, const std::function<int(int)>& change) override;
    void UpdateFloat(std::string_view key, const std::function<float(float)>& change) override;
    void Batch(const std::function<void()>& changes) override;
    void Refresh() override;
    std::shared_ptr<void> TryClaim(std::string_view task) override;

    const std::string& path() const { return path_; }

  private:
    void Load();
    // Writes the store with one change made to it. Under the file's lock the
    // file is read again first, so a change another copy of the game made in
    // the meantime is kept rather than written over.
    void Save(const std::function<void()>& change);
    // Reads the file into the store; false (and the store untouched) when it is
    // missing or unreadable. A damaged file is kept aside and the store cleared.
    bool Reload(bool atStart);
    // Waits for a write still being finished; its outcome is then this
    // store's, as if it had been written at once.
    void AwaitWrite();
    // False when there is surely no file to read.
    bool MayBeThere() const;
    // Takes a write's outcome: after a failure memory is ahead of the file
    // (told once) until a write succeeds.
    void Written(bool ok, const std::string& error);

    std::string dir_;
    std::string path_;
    // A file that could be neither read nor moved aside is never written over.
    bool readOnly_ = false;
    bool writeErrorLogged_ = false;
    bool unsaved_ = false;              // the last write failed: memory holds what the file lacks
    bool inBatch_ = false;              // changes go to memory; the batch writes them
    std::set<std::string> dropLogged_;  // odd values already told of
    const bool background_;
    std::thread writer_;
    bool writerOk_ = true;     // by writer_; read once it is joined
    std::string writerError_;  // likewise
};

class DiskFiles : public engine::IFiles {
  public:
    explicit DiskFiles(std::string dataDir) : dataDir_(std::move(dataDir)) {}

    std::string DataPath() const override { return dataDir_; }
    bool Exists(const std::string& path) const override;
    std::optional<std::string> ReadText(const std::string& path) const override;
    bool WriteText(const std::string& path, std::string_view text) override;
    bool UpdateText(const std::string& path, const Change& change, std::string& error,
                    std::string* asideName = nullptr) override;
    std::string Join(std::string_view a, std::string_view b) const override;

  private:
    std::string dataDir_;
};

class SystemClock : public engine::IClock {
  public:
    engine::DateTime Now() const override;
    engine::DateTime UtcNow() const override;
};

// A random identifier for this installation, made once and kept in the data
// folder, so that nothing about the machine itself leaves it.
std::string UniqueId(const std::string& dataDir);
std::string OsDescription();  // "Linux 6.1.0"
std::string ModelName();      // "PC x86_64"

struct LocaleLanguage {
    std::string language;  // "Polish", ..., "Unknown"
    std::string culture;   // "pl-pl"; empty when the locale names no language
};
LocaleLanguage LanguageFromLocale(const std::string& locale);
// The locale that decides the language of messages: LC_ALL, LC_MESSAGES, LANG.
std::string LocaleFromEnvironment();

class Device : public engine::IDevice {
  public:
    Device(const std::string& locale, const std::string& dataDir);

    std::string SystemLanguage() const override { return language_.language; }
    std::string CultureCode() const override { return language_.culture; }
    std::string UniqueIdentifier() const override { return id_; }
    std::string Model() const override { return model_; }
    std::string DeviceType() const override { return "Desktop"; }
    std::string OperatingSystem() const override { return os_; }

  private:
    LocaleLanguage language_;
    std::string id_;
    std::string model_;
    std::string os_;
};

}  // namespace desktop

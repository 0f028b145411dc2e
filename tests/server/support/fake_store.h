#pragma once
// A store with no data whose list scans can be made slow or held at a gate,
// to show what the layers above do while the store is busy.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "store.h"

namespace testsupport {

class FakeStore final : public scores::Store {
  public:
    std::chrono::milliseconds scanDelay{0};

    // Scans wait until Open(); `Waiting()` counts the ones held.
    void Close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    void Open() {
        {
            std::lock_guard lock(mutex_);
            closed_ = false;
        }
        changed_.notify_all();
    }
    int Waiting() {
        std::lock_guard lock(mutex_);
        return waiting_;
    }

    bool Ping() override { return true; }
    int64_t CreateUser(const scores::NewUser&) override { return 1; }
    std::optional<int64_t> FindUser(const scores::KeyHash&) override { return std::nullopt; }
    bool RenameUser(const scores::KeyHash&, const std::string&) override { return false; }
    bool AddPlay(const scores::NewPlay&) override { return true; }
    bool HasPlay(int64_t, const std::string&) override { return false; }
    void ScanPlays(const scores::PlayScan&, size_t,
                   const std::function<bool(const scores::ScannedPlay&)>&) override {
        std::this_thread::sleep_for(scanDelay);
        std::unique_lock lock(mutex_);
        ++waiting_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return !closed_; });
        --waiting_;
    }
    std::vector<std::string> ExplainScan(const scores::PlayScan&) override { return {}; }
    int64_t ScanWork(const scores::PlayScan&) override { return 0; }

    // Waits until `n` scans are held at the gate.
    bool WaitForWaiting(int n) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return waiting_ >= n; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool closed_ = false;
    int waiting_ = 0;
};

}  // namespace testsupport

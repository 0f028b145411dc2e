#pragma once
// A log line that may come thousands of times a second under abuse (a
// refused connection, a query over budget) is written at most once a
// second, with how many like it were left out.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace scores {

class ThrottledLog {
  public:
    void Line(const std::string& line) {
        int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count();
        int64_t last = lastSecond_.load();
        if (now == last || !lastSecond_.compare_exchange_strong(last, now)) {
            ++dropped_;
            return;
        }
        long long more = dropped_.exchange(0);
        if (more > 0) {
            std::fprintf(stderr, "%s (and %lld more like it)\n", line.c_str(), more);
        } else {
            std::fprintf(stderr, "%s\n", line.c_str());
        }
    }

  private:
    std::atomic<int64_t> lastSecond_{0};
    std::atomic<long long> dropped_{0};
};

}  // namespace scores

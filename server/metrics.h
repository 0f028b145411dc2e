#pragma once
// Requests by operation and status, and a latency histogram per operation,
// rendered in the Prometheus text format.
#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace scores {

class Metrics {
  public:
    void Record(const std::string& operation, int status, int64_t micros);
    std::string Render();

    static constexpr std::array<double, 12> kBucketsSeconds = {
        0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.5, 1.0};

  private:
    struct Histogram {
        std::array<uint64_t, kBucketsSeconds.size()> buckets{};
        uint64_t count = 0;
        double sumSeconds = 0;
    };
    std::mutex mutex_;
    std::map<std::pair<std::string, int>, uint64_t> requests_;
    std::map<std::string, Histogram> latency_;
};

}  // namespace scores

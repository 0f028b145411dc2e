/*
 * Tallies answered requests and their durations by operation, and writes the totals as Prometheus
 * text. Record and Render hold the same mutex throughout, so a scrape sees a request in both its
 * counter and its histogram, or in neither.
 */
#include "metrics.h"

#include <cstdio>

namespace scores {

void Metrics::Record(const std::string& operation, int status, int64_t micros) {
    double seconds = static_cast<double>(micros) / 1e6;
    std::lock_guard lock(mutex_);
    // The first request with a given operation and status creates its entry, so a pair never
    // recorded has no line in the output.
    ++requests_[{operation, status}];
    Histogram& h = latency_[operation];
    ++h.count;
    h.sumSeconds += seconds;
    // Buckets are cumulative: 30000 micros is 0.03 s and adds one to every bucket whose bound is
    // 0.03 or more. A request slower than every bound shows only in count and sumSeconds.
    for (size_t i = 0; i < kBucketsSeconds.size(); ++i) {
        if (seconds <= kBucketsSeconds[i]) ++h.buckets[i];
    }
}

std::string Metrics::Render() {
    std::lock_guard lock(mutex_);
    std::string out;
    char line[256];
    out += "# HELP skarnel_requests_total Requests answered, by operation and status.\n";
    out += "# TYPE skarnel_requests_total counter\n";
    for (const auto& [key, count] : requests_) {
        std::snprintf(line, sizeof line,
                      "skarnel_requests_total{operation=\"%s\",status=\"%d\"} %llu\n",
                      key.first.c_str(), key.second, static_cast<unsigned long long>(count));
        out += line;
    }
    out += "# HELP skarnel_request_duration_seconds Time from a whole request to its reply.\n";
    out += "# TYPE skarnel_request_duration_seconds histogram\n";
    for (const auto& [op, h] : latency_) {
        // Record has already accumulated these, so summing them again here would count requests
        // twice.
        for (size_t i = 0; i < kBucketsSeconds.size(); ++i) {
            std::snprintf(
                line, sizeof line,
                "skarnel_request_duration_seconds_bucket{operation=\"%s\",le=\"%g\"} %llu\n",
                op.c_str(), kBucketsSeconds[i], static_cast<unsigned long long>(h.buckets[i]));
            out += line;
        }
        // Every request belongs under +Inf, so count fills that bucket too.
        std::snprintf(line, sizeof line,
                      "skarnel_request_duration_seconds_bucket{operation=\"%s\",le=\"+Inf\"} %llu\n"
                      "skarnel_request_duration_seconds_sum{operation=\"%s\"} %.6f\n"
                      "skarnel_request_duration_seconds_count{operation=\"%s\"} %llu\n",
                      op.c_str(), static_cast<unsigned long long>(h.count), op.c_str(),
                      h.sumSeconds, op.c_str(), static_cast<unsigned long long>(h.count));
        out += line;
    }
    return out;
}

}  // namespace scores

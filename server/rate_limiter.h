#pragma once
// Token buckets by name (a client address or a user key's hash), kept in
// this process's memory only: behind a load balancer each process counts
// for itself.
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace scores {

class RateLimiter {
  public:
    // `burst` requests at once, then one every 1/`perSecond` seconds.
    RateLimiter(double burst, double perSecond);

    // Takes one token for `who` at `nowSeconds` (a steady clock). nullopt when
    // the request may go on; otherwise the whole seconds after which one will
    // be there again, and nothing is taken.
    std::optional<int> Take(const std::string& who, double nowSeconds);

    // Takes `tokens` more from `who` for work already done; the bucket may go
    // below empty, down to minus one burst, so dear requests wait longer.
    void Charge(const std::string& who, double tokens, double nowSeconds);

    size_t Tracked();

  private:
    struct Bucket {
        double tokens;
        double updated;
    };
    void Prune(double nowSeconds);

    double burst_;
    double perSecond_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
    double lastPrune_ = 0;
};

}  // namespace scores

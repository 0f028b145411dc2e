#include "rate_limiter.h"

#include <algorithm>
#include <cmath>

namespace scores {

RateLimiter::RateLimiter(double burst, double perSecond)
    : burst_(std::max(1.0, burst)), perSecond_(perSecond) {}

std::optional<int> RateLimiter::Take(const std::string& who, double nowSeconds) {
    std::lock_guard lock(mutex_);
    Prune(nowSeconds);
    auto [it, fresh] = buckets_.try_emplace(who, Bucket{burst_, nowSeconds});
    Bucket& b = it->second;
    if (!fresh && perSecond_ > 0) {
        b.tokens = std::min(burst_, b.tokens + (nowSeconds - b.updated) * perSecond_);
    }
    b.updated = nowSeconds;
    if (b.tokens >= 1.0) {
        b.tokens -= 1.0;
        return std::nullopt;
    }
    if (perSecond_ <= 0) return 3600;
    int wait = static_cast<int>(std::ceil((1.0 - b.tokens) / perSecond_));
    return std::max(1, wait);
}

void RateLimiter::Charge(const std::string& who, double tokens, double nowSeconds) {
    if (tokens <= 0) return;
    std::lock_guard lock(mutex_);
    auto [it, fresh] = buckets_.try_emplace(who, Bucket{burst_, nowSeconds});
    Bucket& b = it->second;
    if (!fresh && perSecond_ > 0) {
        b.tokens = std::min(burst_, b.tokens + (nowSeconds - b.updated) * perSecond_);
    }
    b.updated = nowSeconds;
    b.tokens = std::max(-burst_, b.tokens - tokens);
}

size_t RateLimiter::Tracked() {
    std::lock_guard lock(mutex_);
    return buckets_.size();
}

void RateLimiter::Prune(double nowSeconds) {
    // A bucket that has filled up again is the same as no bucket; dropping
    // those keeps memory bounded by the clients of the last refill period.
    if (perSecond_ <= 0 || nowSeconds - lastPrune_ < 60) return;
    lastPrune_ = nowSeconds;
    // Twice a burst: a charged bucket may have been a whole burst below empty.
    double refillSeconds = 2 * burst_ / perSecond_;
    for (auto it = buckets_.begin(); it != buckets_.end();) {
        if (nowSeconds - it->second.updated >= refillSeconds) {
            it = buckets_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace scores

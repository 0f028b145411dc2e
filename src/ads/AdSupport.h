#pragma once
// What the ad managers share: dates in the preference store and the queue
// that brings the networks' callbacks onto the main thread.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/clock.h"

namespace ads {

// Dates are stored in the invariant ISO form, so a change of the device's
// language or date format never makes them unreadable or wrong.
void WriteDate(const std::string& key, engine::DateTime when);
// The stored date; a missing or unreadable text gives the earliest date
// (1 January of year 1), which is also written back so the next read agrees.
engine::DateTime ReadDateOrEarliest(const std::string& key);

engine::DateTime Now();
double SecondsBetween(engine::DateTime from, engine::DateTime to);

// "2", "2.5": the number as a diagnostic line shows it.
std::string NumberText(double v);

// An ad object a manager owns. A copy of the manager (a scene's clone) starts
// without one: ads are never shared.
template <class T>
class OwnedAd {
  public:
    OwnedAd() = default;
    OwnedAd(const OwnedAd&) {}
    OwnedAd& operator=(const OwnedAd&) = delete;
    T* operator->() const { return p_.get(); }
    T* get() const { return p_.get(); }
    explicit operator bool() const { return p_ != nullptr; }
    bool operator==(std::nullptr_t) const { return p_ == nullptr; }
    void reset(std::unique_ptr<T> p = nullptr) { p_ = std::move(p); }

  private:
    std::unique_ptr<T> p_;
};

// Callbacks of an ad network, run later by the main thread's Drain. Wrapped
// callbacks may be called from any thread; after the queue is gone they do nothing.
class CallbackQueue : public std::enable_shared_from_this<CallbackQueue> {
  public:
    std::function<void()> Wrap(std::function<void()> f);
    template <class A>
    std::function<void(A)> Wrap(std::function<void(A)> f) {
        std::weak_ptr<CallbackQueue> weak = weak_from_this();
        return [weak, f = std::move(f)](A a) {
            if (auto q = weak.lock()) q->Post([f, a] { f(a); });
        };
    }
    void Post(std::function<void()> f);
    // Runs what was posted up to now; what those post runs in the next Drain.
    void Drain();
    size_t size() const;

  private:
    mutable std::mutex m_;
    std::vector<std::function<void()>> items_;
};

// A manager's callback queue: a copy of the manager (a clone of its object)
// starts with a queue of its own.
struct OwnQueue {
    OwnQueue() = default;
    OwnQueue(const OwnQueue&) {}
    OwnQueue& operator=(const OwnQueue&) = delete;
    std::shared_ptr<CallbackQueue> q = std::make_shared<CallbackQueue>();
};

}  // namespace ads

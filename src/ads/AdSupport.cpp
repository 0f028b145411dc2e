/*
 * Keeps dates in the preferences as text and hands callbacks from other threads to the thread that
 * calls Drain. Wrap makes a callback that only posts; the work itself waits in the queue.
 */
#include "ads/AdSupport.h"

#include <cstdio>

#include "engine/engine.h"

namespace ads {

void WriteDate(const std::string& key, engine::DateTime when) {
    engine::Engine::Current()->prefs().SetString(key, when.ToIso());
}

engine::DateTime ReadDateOrEarliest(const std::string& key) {
    engine::IPrefs& prefs = engine::Engine::Current()->prefs();
    // The fallback date lies so far back that a pacing check on elapsed time passes.
    if (auto d = engine::DateTime::ParseIso(prefs.GetString(key))) return *d;
    engine::DateTime earliest(0);
    prefs.SetString(key, earliest.ToIso());
    return earliest;
}

engine::DateTime Now() {
    return engine::Engine::Current()->clock().Now();
}

double SecondsBetween(engine::DateTime from, engine::DateTime to) {
    return double(to.ticks() - from.ticks()) / double(engine::DateTime::kTicksPerSecond);
}

std::string NumberText(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

std::function<void()> CallbackQueue::Wrap(std::function<void()> f) {
    // A weak pointer, so a callback the network still holds doesn't keep the queue alive.
    std::weak_ptr<CallbackQueue> weak = weak_from_this();
    return [weak, f = std::move(f)] {
        if (auto q = weak.lock()) q->Post(f);
    };
}

void CallbackQueue::Post(std::function<void()> f) {
    std::lock_guard lock(m_);
    items_.push_back(std::move(f));
}

void CallbackQueue::Drain() {
    std::vector<std::function<void()>> now;
    {
        std::lock_guard lock(m_);
        // Swapped out under the lock but run outside it, so a callback can post again without
        // deadlock.
        now.swap(items_);
    }
    for (auto& f : now) f();
}

size_t CallbackQueue::size() const {
    std::lock_guard lock(m_);
    return items_.size();
}

}  // namespace ads

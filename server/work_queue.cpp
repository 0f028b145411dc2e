/*
 * Runs submitted jobs on a fixed set of threads fed from one bounded queue. mutex_ guards jobs_
 * and stopping_, and wake_ tells the workers that either has changed.
 */
#include "work_queue.h"

#include <cstdio>
#include <exception>

namespace scores {

WorkQueue::WorkQueue(size_t workers, size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {
    if (workers == 0) workers = 1;
    for (size_t i = 0; i < workers; ++i) workers_.emplace_back([this] { Run(); });
}

WorkQueue::~WorkQueue() {
    Stop();
}

bool WorkQueue::TrySubmit(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_ || jobs_.size() >= capacity_) return false;
        jobs_.push_back(std::move(job));
    }
    // Notified after the lock is released, so the woken worker need not wait for it.
    wake_.notify_one();
    return true;
}

void WorkQueue::Stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_ && workers_.empty()) return;
        stopping_ = true;
    }
    wake_.notify_all();
    // Joined without the lock, which the workers need to empty the queue. A job must not call
    // Stop, as a thread cannot join itself.
    for (std::thread& t : workers_) t.join();
    workers_.clear();
}

size_t WorkQueue::Queued() {
    std::lock_guard lock(mutex_);
    // Counts waiting jobs only; one that is running has already left the queue.
    return jobs_.size();
}

void WorkQueue::Run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            // Work already accepted is done even when stopping: each job
            // owes a client its answer.
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // The job runs unlocked, so a slow one does not hold up submitters or other workers.
        try {
            job();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "store work failed: %s\n", e.what());
        }
    }
}

}  // namespace scores

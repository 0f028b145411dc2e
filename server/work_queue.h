#pragma once
// The store's own threads: a fixed number of workers and a queue of bounded
// length in front of them. The HTTP threads hand store work here and go back
// to their sockets, so a slow query holds a worker, never a connection's
// thread; a full queue is refused at once rather than waited on.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace scores {

class WorkQueue {
  public:
    WorkQueue(size_t workers, size_t capacity);
    ~WorkQueue();
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    // False when the queue is full (or stopping): the caller answers "busy".
    bool TrySubmit(std::function<void()> job);

    // Runs what is queued, then joins the workers. Safe to call twice.
    void Stop();

    size_t Queued();

  private:
    void Run();

    size_t capacity_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace scores

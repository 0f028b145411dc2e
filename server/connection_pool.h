#pragma once
// A fixed set of database connections shared by the service's threads: a
// request borrows one for the length of a store call and waits when all are
// out.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace scores {

template <class Conn>
class ConnectionPool {
  public:
    void Add(std::unique_ptr<Conn> c) {
        {
            std::lock_guard lock(mutex_);
            idle_.push_back(std::move(c));
        }
        available_.notify_one();
    }
    bool Empty() {
        std::lock_guard lock(mutex_);
        return idle_.empty();
    }

    class Lease {
      public:
        explicit Lease(ConnectionPool& pool) : pool_(pool) {
            std::unique_lock lock(pool.mutex_);
            pool.available_.wait(lock, [&] { return !pool.idle_.empty(); });
            conn_ = std::move(pool.idle_.back());
            pool.idle_.pop_back();
        }
        ~Lease() { pool_.Add(std::move(conn_)); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Conn* operator->() { return conn_.get(); }
        Conn& operator*() { return *conn_; }

      private:
        ConnectionPool& pool_;
        std::unique_ptr<Conn> conn_;
    };

  private:
    std::mutex mutex_;
    std::condition_variable available_;
    std::vector<std::unique_ptr<Conn>> idle_;
};

}  // namespace scores

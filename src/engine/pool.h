#pragma once
// Storage for what a play makes and unmakes all the time: components, routine
// frames and the life blocks references watch. A freed block waits on a free
// list of its size and the next request of that size takes it back, so a
// steady frame, once every size it needs has been seen, never reaches the heap.
//
// Blocks are kept until the process ends; what a play needs at its busiest is
// what the lists hold.
#include <cstddef>

namespace engine::pool {

void* Allocate(std::size_t n);
void Release(void* p, std::size_t n) noexcept;

// How many requests were served from a free list and how many from the heap,
// since the process started (for tests and benchmarks).
struct Counters {
    long long reused = 0;
    long long fromHeap = 0;
};
Counters counters();

// A standard allocator over the pool, for std::allocate_shared and containers.
template <class T>
struct Allocator {
    using value_type = T;
    Allocator() = default;
    template <class U>
    Allocator(const Allocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(Allocate(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { Release(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const Allocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace engine::pool

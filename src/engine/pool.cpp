#include "engine/pool.h"

#include <mutex>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define SKARNEL_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define SKARNEL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define SKARNEL_POISON(p, n) ((void)(p), (void)(n))
#define SKARNEL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace engine::pool {
namespace {

constexpr std::size_t kGrain = 16;      // every block is a multiple of this, and aligned to it
constexpr std::size_t kLargest = 4096;  // larger requests go straight to the heap
constexpr std::size_t kClasses = kLargest / kGrain;

struct FreeBlock {
    FreeBlock* next;
};

struct Lists {
    std::mutex mutex;
    FreeBlock* head[kClasses] = {};
    Counters counters;
};

// Never destroyed: components of objects that outlive main still give their
// storage back here.
Lists& TheLists() {
    static Lists* lists = new Lists;
    return *lists;
}

std::size_t ClassOf(std::size_t n) {
    return (n + kGrain - 1) / kGrain - 1;
}

}  // namespace

void* Allocate(std::size_t n) {
    if (n == 0) n = 1;
    if (n > kLargest) return ::operator new(n);
    const std::size_t cls = ClassOf(n);
    Lists& l = TheLists();
    {
        std::lock_guard lock(l.mutex);
        if (FreeBlock* b = l.head[cls]) {
            SKARNEL_UNPOISON(b, (cls + 1) * kGrain);
            l.head[cls] = b->next;
            ++l.counters.reused;
            return b;
        }
        ++l.counters.fromHeap;
    }
    return ::operator new((cls + 1) * kGrain);
}

void Release(void* p, std::size_t n) noexcept {
    if (!p) return;
    if (n == 0) n = 1;
    if (n > kLargest) {
        ::operator delete(p);
        return;
    }
    const std::size_t cls = ClassOf(n);
    Lists& l = TheLists();
    std::lock_guard lock(l.mutex);
    auto* b = static_cast<FreeBlock*>(p);
    b->next = l.head[cls];
    l.head[cls] = b;
    // A stale pointer into a freed block still trips the address checker. The
    // link stays readable: the leak checker follows it, so blocks kept for
    // reuse are not reported as lost.
    SKARNEL_POISON(reinterpret_cast<char*>(b) + sizeof(FreeBlock),
                   (cls + 1) * kGrain - sizeof(FreeBlock));
}

Counters counters() {
    Lists& l = TheLists();
    std::lock_guard lock(l.mutex);
    return l.counters;
}

}  // namespace engine::pool

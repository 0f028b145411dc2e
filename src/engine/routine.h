#pragma once
// Resumable routines, owned by a component and resumed by the frame loop on the
// main thread. A routine waits for the next frame, for the end of the frame, or
// for a pending operation (an HTTP request) to finish. When its component's
// object is destroyed the routine is dropped, and a result that arrives later
// lands in a state nobody reads any more.
#include <exception>
#include <memory>
#include <utility>

#include "engine/coroutine_compat.h"
#include "engine/frame_phase.h"
#include "engine/pool.h"

namespace engine {

enum class WaitKind { None, NextFrame, EndOfFrame, Pending };

struct PendingBase {
    virtual ~PendingBase() = default;
    bool done = false;
};

// The shared state of an operation that completes later (on the main thread).
template <class T>
struct PendingState : PendingBase {
    T value{};
    void Complete(T v) {
        value = std::move(v);
        done = true;
    }
};

class Routine {
  public:
    struct promise_type {
        WaitKind wait = WaitKind::None;
        long long waitFrame = 0;  // frame in which the routine suspended
        FramePhase waitPhase = FramePhase::Idle;
        std::shared_ptr<PendingBase> pending;

        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
        // A routine's frame reuses the storage of one that finished.
        static void* operator new(std::size_t n) { return pool::Allocate(n); }
        static void operator delete(void* p, std::size_t n) noexcept { pool::Release(p, n); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : h_(h) {}
    Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            Reset();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { Reset(); }

    Handle handle() const { return h_; }
    bool done() const { return !h_ || h_.done(); }
    void Reset() {
        if (h_) h_.destroy();
        h_ = {};
    }

  private:
    Handle h_;
};

namespace detail {
long long CurrentFrameForRoutines();
FramePhase CurrentPhaseForRoutines();
}  // namespace detail

struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept {
        h.promise().wait = WaitKind::NextFrame;
        h.promise().waitFrame = detail::CurrentFrameForRoutines();
    }
    void await_resume() const noexcept {}
};

struct EndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept {
        h.promise().wait = WaitKind::EndOfFrame;
        h.promise().waitFrame = detail::CurrentFrameForRoutines();
        h.promise().waitPhase = detail::CurrentPhaseForRoutines();
    }
    void await_resume() const noexcept {}
};

// co_await Pending<T>{state} waits until state->done, then yields the value.
template <class T>
struct Pending {
    // Not an aggregate on purpose: GCC 12 destroys a brace-initialised
    // aggregate operand of co_await twice, releasing the state twice.
    Pending(std::shared_ptr<PendingState<T>> s) : state(std::move(s)) {}
    std::shared_ptr<PendingState<T>> state;

    bool await_ready() const noexcept { return state->done; }
    void await_suspend(Routine::Handle h) const {
        h.promise().wait = WaitKind::Pending;
        h.promise().pending = state;
    }
    T await_resume() const { return state->value; }
};

}  // namespace engine

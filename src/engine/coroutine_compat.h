#pragma once
// The standard coroutine names under std, whichever library provides them.
// Emscripten's libc++ of clang 14 still keeps them in <experimental/coroutine>,
// where the compiler finds its traits too; the names are brought into std so
// the routines read the same on every build.
#if __has_include(<coroutine>)
#include <coroutine>
#else
#include <experimental/coroutine>
namespace std {
using std::experimental::coroutine_handle;
using std::experimental::noop_coroutine;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace std
#endif

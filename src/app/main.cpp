#include <cstdlib>  // brings glibc's __GLIBC__ to the test below

#include "app/app.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// Run once the game has started. While the window and the GL driver start,
// they make and free many big, short-lived buffers: glibc's own moving
// threshold keeps those in the heap, where a fixed one made each a fresh
// mapping of its own and put several milliseconds on the way to the first
// frame. Then the threshold is fixed: big pixel buffers, once freed, would
// raise it and keep memory the game no longer uses. What start-up freed
// goes back.
void SettleHeap() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);  // the moving threshold raised this one too
    malloc_trim(0);
#endif
}

}  // namespace

int main(int argc, char** argv) {
#if defined(__GLIBC__)
    // The software renderer and the art threads each would get a heap arena
    // of their own, which only holds on to memory the game no longer uses.
    mallopt(M_ARENA_MAX, 2);
#endif
    return app::Run(argc, argv, SettleHeap);
}

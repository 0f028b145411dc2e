#include <cstdlib>  // brings glibc's __GLIBC__ to the test below

#include "app/app.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

int main(int argc, char** argv) {
#if defined(__GLIBC__)
    // The software renderer and the art threads each would get a heap arena of
    // their own, and big pixel buffers, once freed, would raise the threshold
    // under which glibc keeps freed memory: both only hold on to memory the game
    // no longer uses.
    mallopt(M_ARENA_MAX, 2);
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
    return app::Run(argc, argv);
}

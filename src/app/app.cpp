#include "app/app.h"

#include <cstdio>

namespace app {
int Run(int, char**) {
    std::puts("skarnel: not wired yet");
    return 0;
}
}  // namespace app

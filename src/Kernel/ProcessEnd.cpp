#include "Kernel/ProcessEnd.h"

#include <cstdio>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define TUVELA_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define TUVELA_LEAK_CHECKER 1
#endif
#endif

#ifdef TUVELA_LEAK_CHECKER
#include <sanitizer/lsan_interface.h>
#endif

namespace tuvela {

void endProcess(int code) {
    std::fflush(nullptr);
#ifdef TUVELA_LEAK_CHECKER
    // What the checker would have looked for at exit, now that exit's handlers will not run.
    __lsan_do_leak_check();
#endif
    ::_exit(code);
}

} // namespace tuvela

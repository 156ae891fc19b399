#include "core/platform/freed_heap.h"

#include <QtGlobal>

#if defined(Q_OS_LINUX) && defined(__GLIBC__)
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#endif

namespace freedheap {

#if defined(Q_OS_LINUX) && defined(__GLIBC__)
namespace {

// Resident kilobytes of the process's anonymous private memory (the heap, the threads'
// arenas, the large blocks mapped on their own).
std::size_t anonymousKb()
{
    std::FILE* rollup = std::fopen("/proc/self/smaps_rollup", "re");
    if (!rollup)
        return 0;
    char line[256];
    std::size_t kb = 0;
    while (std::fgets(line, sizeof line, rollup))
        if (std::strncmp(line, "Anonymous:", 10) == 0) {
            kb = std::strtoul(line + 10, nullptr, 10);
            break;
        }
    std::fclose(rollup);
    return kb;
}

} // namespace

std::size_t handBack()
{
    const std::size_t before = anonymousKb();
    malloc_trim(0);
    const std::size_t after = anonymousKb();
    return before > after ? before - after : 0;
}
#else
std::size_t handBack()
{
    return 0;
}
#endif

} // namespace freedheap

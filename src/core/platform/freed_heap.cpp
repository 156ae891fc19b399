/*
 * Asks glibc to release free heap memory; on other platforms it does nothing and returns false.
 */
#include "core/platform/freed_heap.h"

#include <QtGlobal>

#if defined(Q_OS_LINUX) && defined(__GLIBC__)
#include <malloc.h>
#endif

namespace freedheap {

bool handBack()
{
#if defined(Q_OS_LINUX) && defined(__GLIBC__)
    return malloc_trim(0) == 1;
#else
    return false;
#endif
}

} // namespace freedheap

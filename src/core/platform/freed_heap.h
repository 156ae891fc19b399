#pragma once

#include <cstddef>

// Building a page frees much of what it allocated (answers decoded, pages left, images scaled),
// but the allocator keeps freed blocks that lie below live ones, and those of the threads that
// have ended, resident for later. `handBack` returns the whole pages of every freed block to the
// system (the addresses stay the process's, so a later allocation there costs a page fault).
// Returns the resident kilobytes of the process's heap handed back.
namespace freedheap {

std::size_t handBack();

} // namespace freedheap

#pragma once

// Building a page frees much of what it allocated (answers decoded, pages left, images scaled),
// but the allocator keeps freed blocks that lie below live ones, and those of the threads that
// have ended, resident for later. `handBack` returns the whole pages of every freed block to the
// system (the addresses stay the process's, so a later allocation there costs a page fault).
// True when some memory went back.
namespace freedheap {

bool handBack();

} // namespace freedheap

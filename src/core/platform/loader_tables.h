#pragma once

#include <cstddef>

// The dynamic loader reads every loaded object's relocation tables once, while it loads it,
// and never again: their pages stay in the process's memory for nothing. `release` hands back
// the pages of those tables for objects loaded since its last call (read-only file pages, so
// a later read would only fetch them again from the file). Returns the bytes handed back.
namespace loadertables {

std::size_t release();

} // namespace loadertables

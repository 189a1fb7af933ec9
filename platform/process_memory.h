#pragma once

#include <cstddef>

namespace channelbot {

// Memory figures of this process, for the benchmarks that hold the user
// database to its memory budget.

// The resident set size in bytes (/proc/self/statm); 0 if it cannot be read.
[[nodiscard]] std::size_t resident_bytes();

// Hands free heap pages back to the system, so that a resident-size figure
// taken afterwards shows only memory in use.
void release_free_memory();

}  // namespace channelbot

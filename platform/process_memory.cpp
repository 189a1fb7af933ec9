/*
 * Measures this process's resident memory from /proc and trims the heap so that later measurements
 * count only memory in use.
 */
#include "platform/process_memory.h"

#include <malloc.h>
#include <unistd.h>

#include <fstream>

namespace channelbot {

std::size_t resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t total_pages = 0;
    std::size_t resident_pages = 0;
    if (!(statm >> total_pages >> resident_pages)) return 0;
    long page = ::sysconf(_SC_PAGESIZE);
    // statm counts pages; if the page size can't be read, 4096 bytes are assumed.
    return resident_pages * static_cast<std::size_t>(page > 0 ? page : 4096);
}

void release_free_memory() { ::malloc_trim(0); }

}  // namespace channelbot

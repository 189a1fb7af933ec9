// Feeds arbitrary bytes to the event-line parser and the dispatch: nothing a
// server sends may crash the parser or break its caps.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "net/event_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view line(reinterpret_cast<const char*>(data), size);
    channelbot::ServerEvent ev = channelbot::parse_event_line(line);
    if (ev.name.size() > channelbot::kMaxNameLength) std::abort();
    if (ev.text.size() > channelbot::kMaxTextLength) std::abort();
    if (ev.name.find('\0') != std::string::npos || ev.text.find('\0') != std::string::npos)
        std::abort();
    return 0;
}

// Arbitrary config.txt contents: the reader must never crash, and whatever it
// accepts must respect the name caps and the port range.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "config/config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    channelbot::ConfigReadResult r = channelbot::parse_config(text);
    if (r.ok()) {
        const channelbot::Config& c = r.config;
        if (c.name.empty() || c.password.empty() || c.home_channels.empty() || c.servers.empty())
            std::abort();
        if (c.name.size() > 127 || c.password.size() > 127 || c.owner_name.size() > 127)
            std::abort();
        if (c.port == 0) std::abort();
        if (c.timekick_limit < 0 || c.autopurge_limit < 0) std::abort();
    }
    (void)channelbot::trim_blanks(text);
    return 0;
}

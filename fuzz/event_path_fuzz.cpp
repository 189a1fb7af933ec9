// The whole event path: random server lines are parsed and dispatched to a
// bot on fake I/O (memory files, no sleeping). Whatever the server or its
// users send, the bot must not crash, must keep every server line within 256
// bytes with its line end last, and must never send a server command other
// than the ones the program itself issues.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "support/event_path_input.h"

namespace {

constexpr std::string_view kCommandPrefixes[] = {
    "/m ", "/ban ", "/kick ", "/unban ", "/designate ", "/whois ", "/join ", "/rejoin", "/away "};

void check_wire(const std::string& wire) {
    std::size_t begin = 0;
    while (begin < wire.size()) {
        std::size_t lf = wire.find('\n', begin);
        if (lf == std::string::npos) lf = wire.size() - 1;  // an unfinished last piece
        std::string_view line(wire.data() + begin, lf - begin + 1);
        begin = lf + 1;
        if (line.size() > 256) std::abort();
        std::string_view body = line;
        if (!body.empty() && body.back() == '\n') body.remove_suffix(1);
        if (!body.empty() && body.back() == '\r') body.remove_suffix(1);
        if (body.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
            std::abort();
        // The server skips blanks before a command, so a line whose first
        // visible character is "/" is a command however it starts.
        std::size_t visible = 0;
        while (visible < body.size() && static_cast<unsigned char>(body[visible]) <= ' ') ++visible;
        if (visible < body.size() && body[visible] == '/') {
            // The login line starts with control bytes, never "/".
            bool known = false;
            for (std::string_view p : kCommandPrefixes)
                known = known || body.substr(0, p.size()) == p;
            if (!known) std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    channelbot::testing::BotHarness h(channelbot::testing::kEventPathConfig);
    channelbot::testing::play_event_path_input(
        h, std::string_view(reinterpret_cast<const char*>(data), size));
    check_wire(h.take_sent());
    return 0;
}

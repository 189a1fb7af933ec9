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

#include "support/bot_harness.h"

namespace {

constexpr std::string_view kConfig =
    "SERVER sim\nNAME Bot\nPASS pw\nCHAN Lobby\nCHAN Side Room\nOWNER Zed\n"
    "TGREET Welcome %name to %chan %rest %1\nGUESTMSG Hi %name\nREGULARMSG %name is back\n"
    "OPERATORMSG op %name\nMASTERMSG boss %name\nAWAY away %name %bot\n"
    "TIMEKICK 1\nAUTOPURGE 1\nBANCHAT\nBANUNKNOWNPRODUCT\nTAGBAN [XY] bad\n"
    "WHISPERBACK seen\nTALKBACK say\n"
    "COMMAND echo {%rest}\nCOMMAND two {%0 and %1} {%name: %2%rest}\nCOMMAND kick {%0}\n";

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
    channelbot::testing::BotHarness h(kConfig);
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t begin = 0;
    while (begin < input.size()) {
        std::size_t end = input.find('\n', begin);
        if (end == std::string_view::npos) end = input.size();
        std::string_view line = input.substr(begin, end - begin);
        begin = end + 1;
        if (line == "T") {
            // A quiet second: the tick's duties run.
            h.fakes.clock.advance_seconds(61);
            h.bot->on_tick();
        } else if (!line.empty() && line.front() >= '0' && line.front() <= '9') {
            h.line(line);
        }
        if (h.bot->requested_exit()) break;
    }
    check_wire(h.take_sent());
    return 0;
}

// Arbitrary config.txt contents: the reader must never crash, and whatever it
// accepts must respect the name caps, the port range, the SERVER forms, the
// numbers' signs and the metrics file's name.
// The same bytes, written to the log (as the reader's problems are), must
// come out as plain text lines.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/log_file.h"
#include "config/config.h"
#include "net/server_address.h"

namespace {

bool knows_seen(std::string_view word) { return word == "seen"; }

// Only LF may remain of the control bytes, and only after a dated start.
void expect_plain_lines(std::string_view logged) {
    bool line_start = true;
    for (char c : logged) {
        const auto byte = static_cast<unsigned char>(c);
        if (line_start && c != 'S') std::abort();
        line_start = c == '\n';
        if (c != '\n' && (byte < 0x20 || byte == 0x7F)) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    channelbot::ConfigReadResult r = channelbot::parse_config(text, knows_seen);
    if (r.ok()) {
        const channelbot::Config& c = r.config;
        if (c.connection.name.empty() || c.connection.password.empty() ||
            c.connection.home_channels.empty() || c.connection.servers.empty())
            std::abort();
        if (c.connection.name.size() > 127 || c.connection.password.size() > 127 ||
            c.owner_name.size() > 127)
            std::abort();
        if (c.connection.port == 0) std::abort();
        if (c.timekick_limit < 0 || c.autopurge_limit < 0 || c.save_delay_seconds < 0) std::abort();
        for (const std::string& channel : c.connection.home_channels) {
            if (channel.empty()) std::abort();
        }
        // The metrics never replace a file of the bot's own, nor its log.
        if (c.metrics_file && (!c.metrics_file->ends_with(".prom") || c.metrics_file == c.log_file))
            std::abort();
        for (const std::string& server : c.connection.servers) {
            auto parsed = channelbot::parse_server_entry(server);
            if (!parsed || parsed->host.empty() || (parsed->port && *parsed->port == 0))
                std::abort();
        }
    }
    for (const channelbot::ConfigProblem& p : r.problems) {
        (void)channelbot::describe_problem(p);
    }
    bool at_line_start = true;
    std::string logged = channelbot::LogFile::as_logged(text, "S", at_line_start);
    if (!at_line_start) logged.push_back('\n');
    expect_plain_lines(logged);
    (void)channelbot::trim_blanks(text);
    return 0;
}

// Arbitrary bytes as a server's channel name and a refused line of
// config.txt: the status line and the metrics text must stay within their
// forms, whatever the bytes.
//
// The status line: at most its cap, valid UTF-8 without control bytes (the
// service manager takes nothing else). The metrics text: every line a
// comment or a sample of the form name{labels} number, valid UTF-8, and the
// channel's label read back as the format reads it gives what the escaping
// made of the name.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/text_format.h"
#include "bot/metrics_text.h"
#include "bot/service_status.h"

namespace {

bool valid_utf8_without_controls(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F) return false;
        if (byte < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = channelbot::utf8_sequence_length(text, i);
        if (length == 0) return false;
        // The C1 controls written as UTF-8.
        if (length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F)
            return false;
        i += length;
    }
    return true;
}

// A label's value as the text format reads it: backslash escapes undone, up
// to the closing quote; none when the quote never comes.
bool read_label(std::string_view text, std::size_t& at, std::string& value) {
    value.clear();
    while (at < text.size()) {
        const char c = text[at++];
        if (c == '"') return true;
        if (c == '\n') return false;
        if (c == '\\') {
            if (at >= text.size()) return false;
            const char escaped = text[at++];
            if (escaped == 'n') {
                value.push_back('\n');
            } else if (escaped == '\\' || escaped == '"') {
                value.push_back(escaped);
            } else {
                return false;
            }
            continue;
        }
        value.push_back(c);
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t half = bytes.find('\0');
    const std::string_view channel = bytes.substr(0, half);
    const std::string_view fault =
        half == std::string_view::npos ? std::string_view() : bytes.substr(half + 1);

    channelbot::ServiceStatusFacts facts;
    facts.channel = std::string(channel);
    facts.home_channel = size % 2 == 0;
    facts.members = size;
    facts.records = size * 7;
    facts.version = "1.1.0";
    if (!fault.empty()) facts.refused = channelbot::RefusedConfiguration{{}, std::string(fault)};
    const std::string status = channelbot::service_status_text(facts);
    if (status.size() > channelbot::kMaxStatusBytes) std::abort();
    if (!valid_utf8_without_controls(status)) std::abort();
    for (std::size_t cap = 0; cap < 12; ++cap) {
        const std::string cut = channelbot::cut_readable(channelbot::escape_to_utf8(fault), cap);
        if (cut.size() > cap || !valid_utf8_without_controls(cut)) std::abort();
    }

    channelbot::MetricsSnapshot snapshot;
    snapshot.version = "1.1.0";
    snapshot.channel = std::string(channel);
    snapshot.home_channel = true;
    const std::string text = channelbot::metrics_text(snapshot);
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t end = text.find('\n', begin);
        if (end == std::string::npos) std::abort();  // every line ends
        const std::string_view line = std::string_view(text).substr(begin, end - begin);
        begin = end + 1;
        if (line.rfind("# ", 0) == 0) continue;
        if (line.rfind("channelbot_", 0) != 0) std::abort();
        if (!valid_utf8_without_controls(line)) std::abort();
    }
    const std::string_view marker = "channelbot_channel_info{channel=\"";
    std::size_t at = text.find(marker);
    if (at == std::string::npos) std::abort();
    at += marker.size();
    std::string value;
    if (!read_label(text, at, value)) std::abort();
    if (value != channelbot::escape_to_utf8(channel)) std::abort();
    if (std::string_view(text).substr(at, 8) != ",home=\"1") std::abort();
    return 0;
}

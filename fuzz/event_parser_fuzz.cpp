// Feeds arbitrary bytes to the event-line parser: nothing a server sends may
// crash the parser or break the caps of the names and texts it hands on.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "base/products.h"
#include "net/event_parser.h"

namespace {

using namespace channelbot;

void check_name(const std::string& name) {
    if (name.empty() || name.size() > kMaxNameLength) std::abort();
    if (name.find('\0') != std::string::npos) std::abort();
}

void check_text(const std::string& text) {
    if (text.size() > kMaxTextLength) std::abort();
    if (text.find('\0') != std::string::npos) std::abort();
}

void check_product(int product) {
    if (product < 0 || product >= static_cast<int>(kProductCount)) std::abort();
}

// Every kind's fields within their caps; a kind that names a user names one.
struct Check {
    void operator()(const event::User& e) const {
        check_name(e.name);
        check_product(e.product);
    }
    void operator()(const event::Join& e) const {
        check_name(e.name);
        check_product(e.product);
    }
    void operator()(const event::Leave& e) const { check_name(e.name); }
    void operator()(const event::Whisper& e) const {
        check_name(e.from);
        check_text(e.text);
    }
    void operator()(const event::Talk& e) const {
        check_name(e.name);
        check_text(e.text);
    }
    void operator()(const event::Channel& e) const { check_text(e.name); }
    void operator()(const event::UserFlags& e) const { check_name(e.name); }
    void operator()(const event::Info& e) const { check_text(e.text); }
    void operator()(const event::Error& e) const { check_text(e.text); }
    void operator()(const event::Emote& e) const {
        check_name(e.name);
        check_text(e.text);
    }
    void operator()(const event::Name& e) const { check_name(e.name); }
    void operator()(const event::Unused&) const {}
    void operator()(const event::Nameless&) const {}
    void operator()(const event::Unknown&) const {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    std::visit(Check{}, parse_event_line(line));
    return 0;
}

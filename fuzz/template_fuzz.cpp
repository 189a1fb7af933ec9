// A template and a command line from one input: capturing the words and
// expanding must stay within the expansion's cap and never read out of
// bounds.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "db/templates.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // The first byte says how long the template is; the rest is the line.
    std::size_t template_length = data[0];
    std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
    if (template_length > body.size()) template_length = body.size();
    std::string text(body.substr(0, template_length));
    std::string_view line = body.substr(template_length);

    channelbot::UserDatabase db;
    channelbot::UserRecord bob;
    bob.status = channelbot::Guest;
    bob.set_nicks({"BoB", "alice"}, "BoB");
    db.add_front(std::move(bob));
    db.add_new("Zed", channelbot::Master, 0);

    channelbot::TemplateArgs args;
    std::vector<std::string> templates{text, "%rest"};
    channelbot::capture_args(templates, line, db, args);

    // The line doubles as a name, long enough to reach the cap.
    std::string name(line);
    channelbot::TemplateContext context{name, "Bot", "Lobby", &args};
    std::string expansion = channelbot::expand_template(text, context);
    if (expansion.size() > channelbot::kMaxExpansionLength) std::abort();
    if (text.find('%') == std::string::npos &&
        expansion != text.substr(0, channelbot::kMaxExpansionLength)) {
        std::abort();
    }
    channelbot::TemplateContext no_args{name, "Bot", "Lobby", nullptr};
    if (channelbot::expand_template(text, no_args).size() > channelbot::kMaxExpansionLength) {
        std::abort();
    }

    long long seconds = 0;
    for (std::size_t i = 0; i < 8 && i < size; ++i) seconds = (seconds << 8) | data[i];
    std::string span = channelbot::format_span(seconds);
    if (span.empty() || span.size() > 40) std::abort();
    return 0;
}

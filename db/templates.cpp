#include "db/templates.h"

namespace channelbot {

std::string expand_template(std::string_view text, const TemplateContext&) { return std::string(text); }
void capture_args(const std::vector<std::string>&, std::string_view, UserDatabase&, TemplateArgs& args) {
    args.clear();
}
std::string format_span(long long seconds) { return std::to_string(seconds) + " sec"; }

}  // namespace channelbot

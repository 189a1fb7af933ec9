#include "net/out_line.h"

namespace channelbot {

void LineText::note_format(std::string_view format) {
    if (format_lead_ == '\0') format_lead_ = leading_character(format);
}

LineText& LineText::add_expansion(std::string_view template_text, std::string_view expansion) {
    note_format(template_text);
    wire_ += expansion;
    shown_ += format_text("%s", {FormatArg(expansion)}, TextArgs::readable_without_line_breaks);
    return *this;
}

LineText& LineText::append(const LineText& other) {
    if (format_lead_ == '\0') format_lead_ = other.format_lead_;
    wire_ += other.wire_;
    shown_ += other.shown_;
    return *this;
}

}  // namespace channelbot

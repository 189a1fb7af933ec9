/*
 * Marks a shown line as unsaved, and builds a LineText in parts, whose format lead comes from the
 * first format that has a visible character.
 */
#include "net/out_line.h"

namespace channelbot {

namespace {

constexpr std::string_view kNotSavedMark = " [not saved yet: the disk refused it]";

}  // namespace

void OutLine::mark_not_saved() {
    // Before the line end, so that the mark stays on the line it is about.
    std::size_t end = shown.size();
    while (end > 0 && (shown[end - 1] == '\n' || shown[end - 1] == '\r')) --end;
    shown.insert(end, kNotSavedMark);
}

void LineText::note_format(std::string_view format) {
    // Once a lead is set, later formats never change it.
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

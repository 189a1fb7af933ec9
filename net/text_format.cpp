/*
 * Makes text fit for showing or sending: strip_line_breaks drops CR, LF and NUL, and
 * escape_controls writes control bytes as \x and two hex digits. format_text fills a printf-like
 * format from a list of FormatArg and treats each %s by the TextArgs policy, using these two
 * helpers.
 */
#include "net/text_format.h"

#include "net/hex.h"

namespace channelbot {

// Only CR, LF and NUL are removed; every other byte stays in order, so the result is never longer
// than the input.
std::string strip_line_breaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c != '\r' && c != '\n' && c != '\0') out.push_back(c);
    }
    return out;
}

namespace {

// The high nibble, then the low one, each looked up in kHexDigits after the literal \x.
void append_escaped(std::string& out, unsigned char byte) {
    out += "\\x";
    out.push_back(kHexDigits[byte >> 4]);
    out.push_back(kHexDigits[byte & 0xF]);
}

}  // namespace

std::string escape_controls(std::string_view text, LineEnds line_ends) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const bool line_end = byte == '\r' || byte == '\n';
        // Bytes below 0x20 and DEL are escaped; CR and LF escape too unless the caller asked
        // LineEnds::keep.
        if ((byte < 0x20 && !(line_end && line_ends == LineEnds::keep)) || byte == 0x7F) {
            append_escaped(out, byte);
        } else if (byte == 0xC2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // 0xC2 followed by 0x80 to 0x9F is a C1 control in UTF-8; both bytes are escaped and i
            // moves past the second. A 0xC2 at the very end is copied as it is.
            append_escaped(out, byte);
            append_escaped(out, static_cast<unsigned char>(text[++i]));
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::string format_text(std::string_view format, std::initializer_list<FormatArg> args,
                        TextArgs policy) {
    std::string out;
    out.reserve(format.size() + 32);
    const FormatArg* next = args.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        // A '%' that ends the format has no conversion letter and is copied as it is.
        if (c != '%' || i + 1 >= format.size()) {
            out.push_back(c);
            continue;
        }
        std::size_t j = i + 1;
        if (format[j] == '%') {
            out.push_back('%');
            i = j;
            continue;
        }
        // With no argument left, the '%' is copied and its letter comes through on the next pass,
        // so "%s" without arguments stays "%s".
        if (next == args.end()) {
            out.push_back(c);
            continue;
        }
        char conv = format[j];
        const FormatArg& arg = *next;
        switch (conv) {
            case 's':
                switch (policy) {
                    case TextArgs::as_given:
                        out += arg.text();
                        break;
                    case TextArgs::without_line_breaks:
                        out += strip_line_breaks(arg.text());
                        break;
                    case TextArgs::readable:
                        out += escape_controls(arg.text());
                        break;
                    case TextArgs::readable_without_line_breaks:
                        out += escape_controls(strip_line_breaks(arg.text()));
                        break;
                }
                break;
            case 'd':
                out += std::to_string(arg.number());
                break;
            case 'u':
                // The number is printed after conversion to unsigned long long.
                out += std::to_string(static_cast<unsigned long long>(arg.number()));
                break;
            case 'c': {
                char ch = static_cast<char>(arg.number());
                // A character argument is one of the program's own bytes (the
                // login's 0x03 0x04): shown as it is sent.
                if ((policy == TextArgs::without_line_breaks ||
                     policy == TextArgs::readable_without_line_breaks) &&
                    (ch == '\r' || ch == '\n' || ch == '\0'))
                    break;
                out.push_back(ch);
                break;
            }
            // An unknown letter uses up no argument; continue skips the step below, so the letter
            // itself is copied on the next pass.
            default:
                out.push_back(c);
                continue;
        }
        // Reached also when a %c character was dropped, so that argument is still used up and
        // later ones stay matched to their conversions.
        ++next;
        i = j;
    }
    return out;
}

}  // namespace channelbot

/*
 * Shapes text for output: it removes line-break bytes, writes bytes as \xNN escapes, checks UTF-8
 * sequences, groups digits, and formats printf-like texts. escape_controls and escape_to_utf8
 * share one scanner, escaped, and differ only in whether lone high bytes above 0x9F are escaped;
 * that scanner relies on utf8_sequence_length to tell a valid multibyte character from a stray
 * byte. format_text applies the chosen TextArgs policy to each %s argument, and the readable
 * policies pass it through escape_controls.
 */
#include "base/text_format.h"

#include "base/hex.h"

namespace channelbot {

std::string strip_line_breaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c != '\r' && c != '\n' && c != '\0') out.push_back(c);
    }
    return out;
}

// The high nibble selects the first digit and the low nibble the second: 0x9B gives "\x9B".
void append_byte_escape(std::string& out, unsigned char byte) {
    out += "\\x";
    out.push_back(kHexDigits[byte >> 4]);
    out.push_back(kHexDigits[byte & 0xF]);
}

std::size_t utf8_sequence_length(std::string_view text, std::size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    // The range the second byte must lie in excludes the overlong forms,
    // the surrogates and code points beyond U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    // 0xC0 and 0xC1 are left out as leads because they only begin overlong two-byte forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // Too few bytes remain: a sequence cut off at the end of the text counts as invalid and is not
    // read past.
    if (text.size() - i < length) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto byte = static_cast<unsigned char>(text[i + k]);
        if (byte < low || byte > high) return 0;
        // Only the second byte has the narrowed range; every later continuation byte takes the
        // full 0x80 to 0xBF.
        low = 0x80;
        high = 0xBF;
    }
    return length;
}

namespace {

enum class LoneHighBytes { keep, escape };

std::string escaped(std::string_view text, LineEnds line_ends, LoneHighBytes lone) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            const bool line_end = byte == '\r' || byte == '\n';
            // A tab lies below 0x20 and is escaped as well: "a\tb" becomes "a\x09b".
            if ((byte < 0x20 && !(line_end && line_ends == LineEnds::keep)) || byte == 0x7F) {
                append_byte_escape(out, byte);
            } else {
                out.push_back(text[i]);
            }
            continue;
        }
        const std::size_t length = utf8_sequence_length(text, i);
        if (length == 0) {
            // Outside a valid sequence a byte 0x80 to 0x9F is a C1 control
            // on its own (0x9B: CSI); other high bytes (Latin-1 letters) are
            // harmless to a terminal, though not to a reader of UTF-8 alone.
            if (byte <= 0x9F || lone == LoneHighBytes::escape) {
                append_byte_escape(out, byte);
            } else {
                out.push_back(text[i]);
            }
            continue;
        }
        // U+0080 to U+009F: the C1 controls written as UTF-8.
        if (length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            append_byte_escape(out, byte);
            append_byte_escape(out, static_cast<unsigned char>(text[i + 1]));
        } else {
            out.append(text.substr(i, length));
        }
        // Skips the continuation bytes; the loop's own increment then moves past the lead byte.
        i += length - 1;
    }
    return out;
}

}  // namespace

std::string escape_controls(std::string_view text, LineEnds line_ends) {
    return escaped(text, line_ends, LoneHighBytes::keep);
}

std::string escape_to_utf8(std::string_view text) {
    return escaped(text, LineEnds::escape, LoneHighBytes::escape);
}

std::string with_thousands_separators(unsigned long long n) {
    const std::string digits = std::to_string(n);
    std::string out;
    out.reserve(digits.size() + digits.size() / 3);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before each digit whose remaining count is a multiple of three: for 1234567
        // that is before the digits at 1 and 4, giving 1,234,567.
        if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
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
        // A '%' as the last character has no conversion after it, so it is copied as is.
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
        // Once the arguments run out, the '%' is copied and its letter follows as plain text on
        // the next pass.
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
                // The conversion wraps modulo 2^64, so a negative number prints as a large value:
                // -1 under %u gives 18446744073709551615.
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
            // An unknown conversion copies the '%' and keeps the argument for the next conversion;
            // continue skips the advance below.
            default:
                out.push_back(c);
                continue;
        }
        // Consumes the argument and skips the conversion letter; a %c byte that was dropped still
        // consumes its argument.
        ++next;
        i = j;
    }
    return out;
}

}  // namespace channelbot

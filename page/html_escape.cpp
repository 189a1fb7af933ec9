/*
 * Escapes untrusted text for HTML element content or quoted attributes. It walks the input byte by
 * byte: ASCII specials become character references, and ASCII controls become visible byte
 * escapes. A multi-byte UTF-8 sequence is measured with utf8_sequence_length, decoded, and either
 * copied whole or, if it is a C1 control or a reordering mark, written as escaped bytes. Invalid
 * bytes are escaped one at a time, and scanning resumes at the next byte.
 */
#include "page/html_escape.h"

#include "base/text_format.h"

namespace channelbot {

namespace {

// Writes each byte as its visible escape through append_byte_escape.
void append_shown(std::string& out, std::string_view bytes) {
    for (char c : bytes) append_byte_escape(out, static_cast<unsigned char>(c));
}

// Decodes a 2- to 4-byte sequence that has already been measured; any length other than 2 or 3 is
// taken as 4. For example, E2 80 AE gives (2<<12)|(0<<6)|0x2E = 0x202E.
std::uint32_t code_point(std::string_view s) {
    const auto b = [&s](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(s[i]));
    };
    switch (s.size()) {
        case 2:
            return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
        case 3:
            return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
        default:
            return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) |
                   (b(3) & 0x3F);
    }
}

// Controls, and the marks and overrides that make a name show other text in
// a table's cell than it holds.
bool shown_as_bytes(std::uint32_t cp) {
    return (cp >= 0x80 && cp <= 0x9F) || cp == 0x200E || cp == 0x200F ||
           (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

}  // namespace

std::string escape_html(std::string_view text) {
    std::string out;
    // Reserves an eighth extra for entities and escapes.
    out.reserve(text.size() + text.size() / 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            switch (c) {
                case '<':
                    out += "&lt;";
                    break;
                case '>':
                    out += "&gt;";
                    break;
                case '&':
                    out += "&amp;";
                    break;
                case '"':
                    out += "&quot;";
                    break;
                case '\'':
                    out += "&#39;";
                    break;
                default:
                    if (byte < 0x20 || byte == 0x7F) {
                        append_shown(out, text.substr(i, 1));
                    } else {
                        out.push_back(c);
                    }
            }
            continue;
        }
        // Zero means the byte does not start a valid sequence at this point.
        const std::size_t length = utf8_sequence_length(text, i);
        if (length == 0) {
            // Only the lead byte is escaped, so a following valid character is still kept.
            append_shown(out, text.substr(i, 1));
            continue;
        }
        const std::string_view sequence = text.substr(i, length);
        if (shown_as_bytes(code_point(sequence))) {
            append_shown(out, sequence);
        } else {
            out.append(sequence);
        }
        // Together with the loop's ++i, this moves past the whole sequence.
        i += length - 1;
    }
    return out;
}

}  // namespace channelbot

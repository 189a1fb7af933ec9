/*
 * Converts between script text and raw bytes, and matches bot lines against simple patterns.
 * decode_escapes turns backslash escapes into bytes, and printable does the reverse for display.
 * Every sequence printable emits is accepted by decode_escapes, so decoding printable's output
 * gives back the original bytes. LinePattern::parse splits a written pattern at each unescaped
 * star into literal pieces, decoding escapes within them, and matches checks a line against those
 * pieces.
 */
#include "tools/chatsim/text_escape.h"

#include <cstdio>

namespace channelbot::chatsim {

namespace {

// Returns -1 for anything that is not a hex digit, which decode_one treats as an invalid escape.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes the escape that starts at text[i] (a backslash) into `out` and
// returns the number of characters it took, or 0 when it is not valid.
std::size_t decode_one(std::string_view text, std::size_t i, std::string& out) {
    // A lone backslash at the end of the text is invalid.
    if (i + 1 >= text.size()) return 0;
    switch (text[i + 1]) {
        case 'r':
            out += '\r';
            return 2;
        case 'n':
            out += '\n';
            return 2;
        case 't':
            out += '\t';
            return 2;
        case '0':
            out += '\0';
            return 2;
        case '\\':
            out += '\\';
            return 2;
        case 'x': {
            // Needs two more characters: \x41 appends 4*16+1 = 65 and uses 4 characters, while \x4
            // at the end or \xG1 is refused.
            if (i + 3 >= text.size()) return 0;
            int high = hex_value(text[i + 2]);
            int low = hex_value(text[i + 3]);
            if (high < 0 || low < 0) return 0;
            out += static_cast<char>(high * 16 + low);
            return 4;
        }
        default:
            return 0;
    }
}

}  // namespace

std::optional<std::string> decode_escapes(std::string_view text, std::string& error) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '\\') {
            out += text[i++];
            continue;
        }
        std::size_t used = decode_one(text, i, out);
        if (used == 0) {
            // The column is 1-based and points at the backslash.
            error = "bad escape at column " + std::to_string(i + 1) +
                    " (use \\r \\n \\t \\0 \\\\ or \\xNN)";
            return std::nullopt;
        }
        i += used;
    }
    return out;
}

std::string printable(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        auto byte = static_cast<unsigned char>(c);
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (byte < 0x20 || byte >= 0x7f) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<LinePattern> LinePattern::parse(std::string_view written, std::string& error) {
    LinePattern pattern;
    pattern.written_ = std::string(written);
    // There is always at least one piece, and each unescaped star starts a new one. So n stars
    // give n+1 pieces: a*b\*c gives a and b*c, and a leading star gives an empty first piece.
    pattern.pieces_.emplace_back();
    for (std::size_t i = 0; i < written.size();) {
        char c = written[i];
        if (c == '*') {
            pattern.pieces_.emplace_back();
            ++i;
        } else if (c == '\\' && i + 1 < written.size() && written[i + 1] == '*') {
            pattern.pieces_.back() += '*';
            i += 2;
        } else if (c == '\\') {
            std::size_t used = decode_one(written, i, pattern.pieces_.back());
            if (used == 0) {
                error = "bad escape at column " + std::to_string(i + 1) +
                        " (use \\r \\n \\t \\0 \\\\ \\* or \\xNN)";
                return std::nullopt;
            }
            i += used;
        } else {
            pattern.pieces_.back() += c;
            ++i;
        }
    }
    return pattern;
}

bool LinePattern::matches(std::string_view line) const {
    // Without a star, the whole line must equal the single piece.
    if (pieces_.size() == 1) return line == pieces_.front();
    const std::string& first = pieces_.front();
    const std::string& last = pieces_.back();
    // Keeps the fixed prefix and suffix from overlapping: the pattern a*a does not match the line
    // a.
    if (line.size() < first.size() + last.size()) return false;
    if (line.substr(0, first.size()) != first) return false;
    if (line.substr(line.size() - last.size()) != last) return false;
    // With both ends anchored, taking each middle piece at its leftmost
    // place never rules out a match that a later place would allow.
    std::string_view middle = line.substr(first.size(), line.size() - first.size() - last.size());
    for (std::size_t k = 1; k + 1 < pieces_.size(); ++k) {
        // For ab*cd*ef and the line abXcdYef, middle is XcdY and cd is found at 1, leaving Y.
        std::size_t at = middle.find(pieces_[k]);
        if (at == std::string_view::npos) return false;
        middle.remove_prefix(at + pieces_[k].size());
    }
    return true;
}

}  // namespace channelbot::chatsim

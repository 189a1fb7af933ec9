#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace channelbot {

// One argument of a fixed program format. Type-checked at the call, so a
// user's text can only ever be an argument, never the format.
class FormatArg {
  public:
    FormatArg(std::string_view s) : text_(s) {}
    FormatArg(const std::string& s) : text_(s) {}
    FormatArg(const char* s) : text_(s ? s : "") {}
    FormatArg(char c) : number_(static_cast<unsigned char>(c)) {}
    FormatArg(int n) : number_(n) {}
    FormatArg(long n) : number_(n) {}
    FormatArg(long long n) : number_(n) {}
    FormatArg(unsigned n) : number_(n) {}
    FormatArg(unsigned long n) : number_(static_cast<long long>(n)) {}
    FormatArg(unsigned long long n) : number_(static_cast<long long>(n)) {}

    std::string_view text() const { return text_; }
    long long number() const { return number_; }

  private:
    std::string_view text_;
    long long number_ = 0;
};

enum class TextArgs {
    as_given,
    // Drops CR, LF and NUL from text arguments: a user's words can never end
    // a server line early or smuggle a second line in.
    without_line_breaks,
    // For the console and the log file: control bytes in text arguments are
    // shown escaped (escape_controls), so that a name or text cannot drive
    // the terminal of whoever reads them.
    readable,
    // What without_line_breaks sends, shown as readable shows it.
    readable_without_line_breaks,
};

// printf-like formatting for the program's fixed texts. Understands %s, %d,
// %u, %c and %%. Anything else (including a missing argument) is copied as
// it stands.
[[nodiscard]] std::string format_text(std::string_view format,
                                      std::initializer_list<FormatArg> args,
                                      TextArgs policy = TextArgs::as_given);

// Removes CR, LF and NUL bytes.
[[nodiscard]] std::string strip_line_breaks(std::string_view text);

enum class LineEnds { escape, keep };

// Control bytes written as \xNN (upper-case hex): every byte below 0x20
// (CR and LF too unless `line_ends` keeps them), DEL (0x7F), the C1
// controls in their UTF-8 form (0xC2 0x80 to 0xC2 0x9F), and a byte 0x80 to
// 0x9F that is no part of a valid UTF-8 sequence (0x9B alone is a CSI to a
// terminal that takes bytes as Latin-1). Valid UTF-8 text and the other
// high bytes (Latin-1 letters) stay as they are.
[[nodiscard]] std::string escape_controls(std::string_view text,
                                          LineEnds line_ends = LineEnds::escape);

// escape_controls, and also every byte that is no part of a valid UTF-8
// sequence (a Latin-1 letter included): the result is valid UTF-8 without
// control characters, for readers that take nothing else (the service
// manager's status line, a metrics collector).
[[nodiscard]] std::string escape_to_utf8(std::string_view text);

// The length of the valid UTF-8 sequence that starts at `text[i]`, or 0 when
// no valid sequence starts there (a stray continuation byte, a cut or
// overlong sequence, a surrogate, a byte no sequence begins with).
[[nodiscard]] std::size_t utf8_sequence_length(std::string_view text, std::size_t i);
// Appends `byte` as the four characters "\xNN" (upper-case hex digits): how
// every escaping of the program shows a byte it does not pass on.
void append_byte_escape(std::string& out, unsigned char byte);

// `n` with a comma between each group of three digits ("2,600").
[[nodiscard]] std::string with_thousands_separators(unsigned long long n);

}  // namespace channelbot

#pragma once

// Escapes in script texts, readable display of raw bytes, and the glob
// patterns that `expect` and `forbid` match the bot's lines against.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace channelbot::chatsim {

// Decodes \r \n \t \0 \\ and \xNN (two hex digits). Any other escape, or a
// lone backslash at the end, is an error (nullopt, with `error` set).
std::optional<std::string> decode_escapes(std::string_view text, std::string& error);

// Bytes as one printable line: \r \n \t \\ and \xNN for everything outside
// printable ASCII, so control bytes and bytes above 127 stay visible.
std::string printable(std::string_view bytes);

// A glob in which `*` matches any run of bytes (also none). Written with the
// escapes of decode_escapes plus \* for a literal star.
class LinePattern {
  public:
    static std::optional<LinePattern> parse(std::string_view written, std::string& error);

    bool matches(std::string_view line) const;
    // As the script wrote it, for messages.
    const std::string& written() const { return written_; }

  private:
    std::string written_;
    // The literal texts between the stars; one piece means no star at all.
    std::vector<std::string> pieces_;
};

}  // namespace channelbot::chatsim

#pragma once

#include <string>
#include <string_view>

namespace channelbot {

// Text for an HTML page, element content or a quoted attribute alike: "<",
// ">", "&", '"' and "'" as character references; and, shown as the text
// "\xNN" (one for each byte) so that a reader sees them and no browser acts
// on them, every control byte (below 0x20, DEL, the C1 controls U+0080 to
// U+009F), the characters that reorder text (U+200E, U+200F, U+202A to
// U+202E, U+2066 to U+2069) and every byte that is no part of valid UTF-8.
// The result is always valid UTF-8.
[[nodiscard]] std::string escape_html(std::string_view text);

}  // namespace channelbot

#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "db/templates.h"
#include "events/channel.h"
#include "net/chat_client.h"

namespace channelbot {

// Whether an expanded template starts the server line (said in the channel)
// or follows a prefix of the program's own ("/m name ", "[name] ", "/away ").
enum class LineStart { starts_line, after_prefix };

// Sends the operator's templates and guards the start of every line said in
// the channel.
class TemplateSender {
  public:
    TemplateSender(ChatClient& client, const Channel& channel);

    // Expands and sends `text` (no line end). A line that the template does
    // not itself begin with "/" (or "!") is never sent beginning with "/"
    // (or "!"): it is refused and logged, naming `caller`. Returns whether
    // it was sent.
    bool send(const std::optional<std::string>& text, std::string_view name, LineStart start,
              std::string_view caller);
    // `text` expanded for `name`, as it goes out: line breaks in a user's
    // words are dropped on the way, and what stood behind them would begin
    // the line.
    [[nodiscard]] std::string expansion(const std::string& text, std::string_view name);

    // The words of the custom command being answered (%0..%19, %rest).
    TemplateArgs& args() { return args_; }

  private:
    ChatClient& client_;
    const Channel& channel_;
    TemplateArgs args_;
};

}  // namespace channelbot

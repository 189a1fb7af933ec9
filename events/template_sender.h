#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "db/templates.h"
#include "events/channel.h"
#include "net/outbox.h"
#include "net/session.h"

namespace channelbot {

// Writes the operator's templates as lines of a turn and guards the start of
// every line said in the channel.
class TemplateSender {
  public:
    TemplateSender(const Session& session, const Channel& channel);

    // Writes one whole line into `out`: `prefix` (the program's own text:
    // "[name] ", "/away "), `text` expanded for `name`, `suffix` and the line
    // end, as a line of `role`. Without a prefix the expansion starts the
    // line, and a line that the template does not itself begin with "/" (or
    // "!") is never sent beginning with one: it is refused and logged, naming
    // `caller`. Returns whether it was written (never without a template).
    bool send_line(Outbox& out, const LineText& prefix, const std::optional<std::string>& text,
                   std::string_view name, std::string_view caller,
                   std::string_view suffix = std::string_view(), LineRole role = LineRole::tells);
    // `text` expanded for `name`, as it goes out: line breaks in a user's
    // words are dropped on the way, and what stood behind them would begin
    // the line.
    [[nodiscard]] std::string expansion(const std::string& text, std::string_view name);

    // The words of the custom command being answered (%0..%19, %rest).
    TemplateArgs& args() { return args_; }

  private:
    const Session& session_;
    const Channel& channel_;
    TemplateArgs args_;
};

}  // namespace channelbot

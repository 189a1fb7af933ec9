#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "net/line_sink.h"

namespace channelbot {

// How a command is answered: said in the channel, or whispered back to the
// caller.
enum class ReplyMode { in_channel, whisper };

// What one command says, held as whole lines in the order it said them,
// server commands (a kick, a ban) and log lines included: nothing goes out
// until the dispatcher has priced the lines against the caller's budget.
class Answer : public LineSink {
  public:
    // A reply to `caller`: whispered to them, or said in the channel. Said,
    // a line whose format does not begin with "/" or "!" never goes out
    // beginning with one (a user's name or words came first, which would
    // make it a server command given with the bot's rights, or a command to
    // other bots given with the bot's rank): it is refused and logged,
    // naming the caller, and false is returned. A line given without its
    // line end gets one. `reports` is what it may tell of what is stored.
    bool reply(std::string_view caller, ReplyMode mode, const LineText& text,
               Reports reports = Reports::changes);
    // A line of the program's own text: a server command or a notice.
    template <class... A>
    void send(std::string_view format, const A&... args) {
        send_line(logged_line(format, args...));
    }
    template <class... A>
    void log(std::string_view format, const A&... args) {
        send_line(log_only_line(format, args...));
    }
    bool send_line(OutLine line) override {
        lines_.push_back(std::move(line));
        return true;
    }

    [[nodiscard]] std::vector<OutLine> take_lines() { return std::move(lines_); }

    // Pacing the command has made certain to cost later (a botmail's
    // delivery), paid with the answer from the caller's budget.
    void prepay(std::uint64_t ms) { prepaid_ms_ += ms; }
    std::uint64_t prepaid_ms() const { return prepaid_ms_; }
    // The caller's budget cannot pay for what the command would do: it did
    // nothing, and the answer is the budget's refusal.
    void refuse_over_budget() { over_budget_ = true; }
    bool over_budget() const { return over_budget_; }

  private:
    std::vector<OutLine> lines_;
    std::uint64_t prepaid_ms_ = 0;
    bool over_budget_ = false;
};

}  // namespace channelbot

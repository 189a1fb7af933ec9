#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "net/outbox.h"

namespace channelbot {

// How a command is answered: said in the channel, or whispered back to the
// caller.
enum class ReplyMode { in_channel, whisper };

// A whole reply line to `caller` of the program's `text`, whispered or said,
// its line end added when missing; no guard on how it begins (see
// Answer::reply).
[[nodiscard]] OutLine reply_line(std::string_view caller, ReplyMode mode, const LineText& text);

// What one command says: its view of the turn's outbox, into which it writes
// whole lines in the order it says them, server commands (a kick, a ban) and
// log lines included. The dispatcher prices what it wrote against the
// caller's budget before anything of the turn goes out.
class Answer {
  public:
    // The answer begins where the outbox stands now; `out` outlives it.
    explicit Answer(Outbox& out) : out_(out), from_(out.size()) {}

    // A reply to `caller`: whispered to them, or said in the channel. Said,
    // a line whose format does not begin with "/" or "!" never goes out
    // beginning with one (a user's name or words came first, which would
    // make it a server command given with the bot's rights, or a command to
    // other bots given with the bot's rank): it is refused and logged,
    // naming the caller, and false is returned. A line given without its
    // line end gets one.
    bool reply(std::string_view caller, ReplyMode mode, const LineText& text);
    // A line of the program's own text said in the channel: a notice.
    template <class... A>
    void send(std::string_view format, const A&... args) {
        out_.add(logged_line(format, args...), LineRole::answers);
    }
    // A server command that tells of nothing stored (designate, rejoin).
    template <class... A>
    void command(std::string_view format, const A&... args) {
        out_.send(format, args...);
    }
    template <class... A>
    void log(std::string_view format, const A&... args) {
        out_.note(format, args...);
    }
    // Where ban and kick lines of the answer are written.
    Outbox& out() { return out_; }
    // The first entry of the outbox that belongs to this answer.
    std::size_t from() const { return from_; }

    // A line of the answer tells of what the records say (last-seen times,
    // the list's order, the nicks' order: sightings too), which must then be
    // on disk before it goes. `changed` says whether what it tells of holds
    // a change the file may lack, which the caller hears of if the disk
    // refuses it.
    void tells_of_records(bool changed) {
        out_.note_sightings_told();
        tells_changed_records_ = tells_changed_records_ || changed;
    }
    bool told_changed_records() const { return tells_changed_records_; }
    // The answer must not be taken for done unless everything is on disk
    // (shutdown): a store left behind by the commit earns the notice.
    void needs_everything_saved() { needs_everything_saved_ = true; }
    bool needs_everything() const { return needs_everything_saved_; }

    // Pacing the command has made certain to cost later (a botmail's
    // delivery), paid with the answer from the caller's budget.
    void prepay(std::uint64_t ms) { prepaid_ms_ += ms; }
    std::uint64_t prepaid_ms() const { return prepaid_ms_; }
    // The caller's budget cannot pay for what the command would do: it did
    // nothing, and the answer is the budget's refusal.
    void refuse_over_budget() { over_budget_ = true; }
    bool over_budget() const { return over_budget_; }

  private:
    Outbox& out_;
    std::size_t from_;
    std::uint64_t prepaid_ms_ = 0;
    bool over_budget_ = false;
    bool tells_changed_records_ = false;
    bool needs_everything_saved_ = false;
};

}  // namespace channelbot

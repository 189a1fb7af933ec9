#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "net/out_line.h"
#include "net/output_budget.h"

namespace channelbot {

// What a line of a turn is for. The turn's commit decides with it what the
// line does when the disk has refused the turn's changes, and the budget
// with it what a user's line may cost.
enum class LineRole {
    notes,          // the console and the log only
    tells_nothing,  // a question or an errand to the server (whois, join, away): nothing stored
    tells,          // a line that may tell of a change: a greeting, a botmail, a notice
    answers,        // a command's answer to its caller, who hears of an unsaved change apart
    enforces,       // a ban, a kick, an unban: goes out whatever the disk did, and costs nobody
};

// Which stores' refusal a line waits for: a "not saved yet" notice is said
// only when a store it names kept changes from its file.
struct StoresNamed {
    bool records = false;
    bool mail = false;
    bool any() const { return records || mail; }
};

// Who pays for a line: whose budget, and when (steady clock) they asked.
struct Payer {
    BudgetHolder holder;
    Ticks at = 0;
};

// The lines one turn writes, in the order written: everything a handler has
// to say (to the server, and to the console and the log) goes here, and
// nothing goes out until the turn has made its changes lasting. The turn then
// sends them (the pacing included) in this order.
class Outbox {
  public:
    struct Entry {
        OutLine line;
        LineRole role = LineRole::tells;
    };
    // A line said only if the turn's commit leaves a store it names behind
    // its changes: it goes out before the entry `before`.
    struct IfUnsaved {
        std::size_t before = 0;
        OutLine line;
        StoresNamed stores;
        std::optional<Payer> payer;
    };

    void add(OutLine line, LineRole role) { entries_.push_back({std::move(line), role}); }
    // A line of the program's text for the console and the log.
    template <class... A>
    void note(std::string_view format, const A&... args) {
        add(log_only_line(format, args...), LineRole::notes);
    }
    // A line of the program's text to the server that tells of nothing
    // stored (whois, join, rejoin, away, designate, a timekick warning).
    template <class... A>
    void send(std::string_view format, const A&... args) {
        add(logged_line(format, args...), LineRole::tells_nothing);
    }
    // A line of the program's text that may tell of a change.
    template <class... A>
    void tell(std::string_view format, const A&... args) {
        add(logged_line(format, args...), LineRole::tells);
    }
    // A line of the program's text that enforces a ban or a kick.
    template <class... A>
    void enforce(std::string_view format, const A&... args) {
        add(logged_line(format, args...), LineRole::enforces);
    }
    // `line` goes out at this point of the turn if the commit leaves any of
    // `stores` behind, paid by `payer` if given.
    void if_unsaved(OutLine line, StoresNamed stores, std::optional<Payer> payer) {
        conditional_.push_back({entries_.size(), std::move(line), stores, std::move(payer)});
    }
    // Some line of the turn tells of sightings (last-seen times, the list's
    // order, the nicks' order), which a store may otherwise save late.
    void note_sightings_told() { tells_sightings_ = true; }
    [[nodiscard]] bool tells_sightings() const { return tells_sightings_; }

    std::size_t size() const { return entries_.size(); }
    // Every line written from entry `from` on is taken back.
    void drop_from(std::size_t from);

    // What the lines from entry `from` on cost, and whether some were left
    // out.
    struct Priced {
        std::uint64_t spent_ms = 0;
        bool left_out = false;
        std::size_t lines_left_out = 0;
    };
    // What the lines from entry `from` on would cost someone who pays for
    // them: every line to the server but those that enforce.
    [[nodiscard]] std::uint64_t cost_from(std::size_t from) const;
    // Keeps of the lines from entry `from` on only what `budget_ms` of
    // pacing pays for: the console's and the log's lines, and those that
    // enforce a ban or a kick (which cost nobody), always; the others up to
    // the first that would pass the budget, none after it.
    Priced keep_what_pays(std::size_t from, std::uint64_t budget_ms);

    // Hands over the turn's lines and empties the box for the next turn.
    struct Taken {
        std::vector<Entry> entries;
        std::vector<IfUnsaved> conditional;
        bool tells_sightings = false;
    };
    [[nodiscard]] Taken take();
    bool empty() const { return entries_.empty() && conditional_.empty(); }

  private:
    std::vector<Entry> entries_;
    std::vector<IfUnsaved> conditional_;
    bool tells_sightings_ = false;
};

}  // namespace channelbot

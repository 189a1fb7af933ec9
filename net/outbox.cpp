/*
 * Trims, prices and hands over a turn's lines; the conditional lines hold an index into entries_,
 * so each step that removes entries also drops those indices or pulls them back within the kept
 * entries.
 */
#include "net/outbox.h"

#include <algorithm>

#include "net/pacing.h"

namespace channelbot {

void Outbox::drop_from(std::size_t from) {
    if (from >= entries_.size()) return;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(from), entries_.end());
    // A conditional line whose index equals `from` stays, since it goes out after the lines kept
    // before it.
    std::erase_if(conditional_, [from](const IfUnsaved& c) { return c.before > from; });
}

namespace {

bool paid_for(LineRole role) { return role != LineRole::notes && role != LineRole::enforces; }

}  // namespace

std::uint64_t Outbox::cost_from(std::size_t from) const {
    std::uint64_t cost = 0;
    for (std::size_t i = from; i < entries_.size(); ++i) {
        if (paid_for(entries_[i].role)) cost += pause_after(entries_[i].line);
    }
    return cost;
}

Outbox::Priced Outbox::keep_what_pays(std::size_t from, std::uint64_t budget_ms) {
    Priced priced;
    std::size_t kept = std::min(from, entries_.size());
    for (std::size_t i = kept; i < entries_.size(); ++i) {
        Entry& entry = entries_[i];
        bool keep = true;
        if (paid_for(entry.role)) {
            const std::uint32_t cost = pause_after(entry.line);
            // Once one paid line is left out, every later paid line is too, even a cheaper one:
            // with a 500 ms budget and costs 300, 300, 100, only the first is kept.
            if (priced.left_out || priced.spent_ms + cost > budget_ms) {
                priced.left_out = true;
                ++priced.lines_left_out;
                keep = false;
            } else {
                priced.spent_ms += cost;
            }
        }
        if (keep) {
            // Kept entries slide down in place, in order; notes and enforcing lines are never
            // dropped.
            if (kept != i) entries_[kept] = std::move(entry);
            ++kept;
        }
    }
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(kept), entries_.end());
    // A conditional line written among them follows what was kept of them.
    for (IfUnsaved& c : conditional_) c.before = std::min(c.before, kept);
    return priced;
}

Outbox::Taken Outbox::take() {
    Taken taken{std::move(entries_), std::move(conditional_), tells_sightings_};
    entries_.clear();
    conditional_.clear();
    tells_sightings_ = false;
    return taken;
}

}  // namespace channelbot

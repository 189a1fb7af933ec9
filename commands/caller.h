#pragma once

#include <cstdint>
#include <string_view>

#include "db/user_record.h"
#include "events/channel_member.h"
#include "net/output_budget.h"

namespace channelbot {

// Whether the bot acts on what a user said or whispered.
enum class Hearing {
    listened,
    ignored,           // and logged: "talk ignored", "whisper ignored"
    ignored_silently,  // the bot itself, Guests while IGNORE_GUESTS
};

// Who gave a command, decided once (Gatekeeper) before anything runs, so
// that no command looks its caller up again. The record stays valid until a
// command removes it (iam, reload), the member until the member list
// changes; neither happens before the command that may cause it has read
// what it needs.
struct Caller {
    std::string_view name;
    const UserRecord* record = nullptr;     // none for a user never recorded
    const ChannelMember* member = nullptr;  // none for a user not in the channel
    bool is_bot = false;                    // the bot's own name, which has every right
    Hearing hearing = Hearing::ignored;
    // Whether the line counts as a sighting that refreshes the record.
    bool sighted = false;
    // Whose output budget pays for the answer: the record's, which every
    // nick of it shares, or the name's.
    BudgetHolder budget{std::string_view()};
    // When the line was heard (steady clock) and, for a caller whose answers
    // are paid for, what the budget still held then.
    Ticks heard_at = 0;
    std::uint64_t budget_left_ms = 0;

    // At least `status`: by the record, or as the bot itself.
    bool at_least(int status) const { return is_bot || (record && record->status >= status); }
    // Someone without a record may use what a Guest may.
    int status() const { return is_bot ? Master : record ? record->status : Guest; }
    // Below Regular, answers are paid for from the output budget.
    bool budgeted() const { return !at_least(Regular); }
    // Who is recorded as having banned: the main nick when known.
    std::string_view banner_name() const { return record ? record->main_nick() : name; }
};

}  // namespace channelbot

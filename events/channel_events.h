#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config/config.h"
#include "db/ban_rules.h"
#include "db/mail_box.h"
#include "db/user_store.h"
#include "events/channel.h"
#include "events/ignored_lines.h"
#include "events/meeting.h"
#include "events/template_sender.h"
#include "events/whois_memory.h"
#include "net/outbox.h"
#include "net/output_budget.h"
#include "net/server_event.h"
#include "net/session.h"
#include "platform/clock.h"

namespace channelbot {

// What a user's join (or the whois reply after it) may still make the bot
// say, and who pays: none pays for a user whose lines cost nobody (Regular
// and above, the bot itself).
struct JoinCharge {
    std::optional<BudgetHolder> holder;
    Ticks at = 0;
    std::uint64_t left_ms = 0;
    std::size_t from = 0;  // the first line of the outbox it pays for
};

// The moderator's side of the channel events: who is listed, joins and
// leaves, the bot's own rights, whois replies that tie records to
// accounts; bans, greetings and the designation of an heir follow from them.
// Every handler writes what it has to say into the turn's outbox.
class ChannelEvents {
  public:
    // What the handlers work on: the bot's components, those they only
    // read as const.
    struct Parts {
        const Session& session;  // the bot's own name
        Outbox& out;             // the turn's lines
        Clock& clock;
        const Config& config;
        UserStore& store;
        MailBox& mail;
        const BanRules& bans;
        Channel& channel;
        const Meeting& meeting;
        TemplateSender& sender;
        // What a user's joins may make the bot say, with their commands.
        OutputBudget& budget;
        IgnoredLines& ignored;
        WhoisMemory& whois_replies;

        UserDatabase& users() { return store.users(); }
        // Wall-clock time: for what is stored (last_seen, botmail) or shown.
        Ticks now() { return clock.now_ticks(); }
        // Steady time: for durations kept in memory only (a member's
        // listing), which a step of the wall clock must not stretch or cut.
        Ticks steady_now() { return clock.steady_ticks(); }
        bool is_bot(std::string_view name) const { return names_equal(name, session.own_name); }
    };
    explicit ChannelEvents(Parts parts);

    // The handlers of the server's events; the connection has taken the
    // bot's own name from its event before on_name.
    void on_user(const event::User& e);
    void on_join(const event::Join& e);
    void on_user_flags(const event::UserFlags& e);
    void on_leave(const event::Leave& e);
    void on_channel(const event::Channel& e);
    void on_info(const event::Info& e);
    void on_name();
    void on_error(const event::Error& e);
    void on_emote(const event::Emote& e);
    void on_nameless(const event::Nameless& e);
    void on_unknown(const event::Unknown& e);
    // Whatever the server granted on a connection (operator status) is gone
    // with it.
    void on_connection_closed();

    // A known user is welcomed: a Banned record is banned (with the rights),
    // any other gets its status greeting and its botmail, within `charge`.
    void greet_or_ban(const UserRecord* record, std::string_view present,
                      const JoinCharge& charge = JoinCharge{});
    // Whispers to `present` (the name the user of `record` is here under)
    // what the mail box hands over for this sighting: at most a few
    // botmails (no more than `charge` pays for), then how many wait for the
    // next sighting.
    void deliver_mail(const UserRecord& record, std::string_view present,
                      const JoinCharge& charge = JoinCharge{});
    // `from` is removed from the store; references to it are invalid
    // afterwards.
    void merge_users(const UserRecord& from, const UserRecord& into, std::string_view present,
                     const JoinCharge& charge = JoinCharge{});

    // BanRules::match_tagban_for with the record of `name`.
    [[nodiscard]] bool match_tagban(std::string_view name, std::string* matched = nullptr,
                                    std::string* tag = nullptr);

    // Judges every present member, then designates the best.
    void sweep_members();
    // The present member of the highest status (Regular or above; between
    // equals the most recently listed) is designated.
    void designate_best(bool include_bot);
    // Status ban, else product bar, else tag ban, as the sweep judges a
    // present member; true when a ban line was written.
    bool judge_member(const ChannelMember& member);

  private:
    // How a member whose record has the same status as the designated
    // member's fares: a join leaves the designation where it is; a listing
    // takes it, as the sweep gives it to the most recently listed.
    enum class Ties { keep_designated, newest_wins };
    // `member` (whose record is `record`, Regular or above) is designated
    // when nobody is, or when it outranks the designated member's record
    // (or equals it, by `ties`).
    void designate_if_outranking(ChannelMember& member, const UserRecord& record, Ties ties);
    // Channel::add_member, reporting the first of a run of joins the full
    // list refused. Null when refused.
    ChannelMember* list_member(const std::string& name, std::uint32_t flags, int product);
    // judge_member for a member whose record (or none) has been looked up.
    bool judge(const ChannelMember& member, const UserRecord* record);
    void bot_gained_ops();

    // The charge of what `name` (whose record is `record`, or none: a new
    // name, whom every new name's budget pays for) makes the bot say from
    // here on.
    JoinCharge open_charge(const UserRecord* record, std::string_view name);
    // What `charge` still pays for after the lines written since it opened.
    std::uint64_t still_pays(const JoinCharge& charge) const;
    // Keeps of the lines written since `charge` opened what it pays for,
    // and charges them.
    void close_charge(const JoinCharge& charge, std::string_view name);

    Parts bot_;
};

}  // namespace channelbot

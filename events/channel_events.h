#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/log.h"
#include "config/config.h"
#include "db/ban_rules.h"
#include "db/mail_box.h"
#include "db/user_store.h"
#include "events/channel.h"
#include "events/meeting.h"
#include "events/template_sender.h"
#include "net/line_sink.h"
#include "net/session.h"
#include "platform/clock.h"

namespace channelbot {

// The moderator's side of the channel events: who is listed, joins and
// leaves, the bot's own rights, whois replies that tie records to
// accounts; bans, greetings and the designation of an heir follow from them.
class ChannelEvents {
  public:
    // What the handlers work on: the bot's components, those they only
    // read as const.
    struct Parts {
        const Session& session;  // the bot's own name
        LineSink& out;           // lines to the server
        Log& log;
        Clock& clock;
        const Config& config;
        UserStore& store;
        MailBox& mail;
        const BanRules& bans;
        Channel& channel;
        const Meeting& meeting;
        TemplateSender& sender;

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
    void on_user(const std::string& name, std::uint32_t flags, const std::string& text);
    void on_join(const std::string& name, std::uint32_t flags, const std::string& text);
    void on_user_flags(const std::string& name, std::uint32_t flags);
    void on_leave(const std::string& name, std::uint32_t flags);
    void on_channel(const std::string& channel);
    void on_info(const std::string& text);
    void on_name();
    void on_error(const std::string& text);
    void on_emote(const std::string& name, const std::string& text);
    // Whatever the server granted on a connection (operator status) is gone
    // with it.
    void on_connection_closed();

    // A known user is welcomed: a Banned record is banned (with the rights),
    // any other gets its status greeting and its botmail.
    void greet_or_ban(const UserRecord* record, std::string_view present);
    // Whispers to `present` (the name the user of `record` is here under)
    // what the mail box hands over for this sighting: at most a few
    // botmails, then how many wait for the next sighting.
    void deliver_mail(const UserRecord& record, std::string_view present);
    // `from` is removed from the store; references to it are invalid
    // afterwards.
    void merge_users(const UserRecord& from, const UserRecord& into, std::string_view present);

    // BanRules::match_tagban_for with the record of `name`.
    [[nodiscard]] bool match_tagban(std::string_view name, std::string* matched = nullptr,
                                    std::string* tag = nullptr);

    // Judges every present member, then designates the best.
    void sweep_members();
    // The present member of the highest status (Regular or above; between
    // equals the most recently listed) is designated.
    void designate_best(bool include_bot);
    // Status ban, else product bar, else tag ban, as the sweep judges a
    // present member; true when a ban line was sent.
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

    Parts bot_;
};

}  // namespace channelbot

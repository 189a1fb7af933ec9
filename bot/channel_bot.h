#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/output_budget.h"
#include "commands/tokenizer.h"
#include "config/config.h"
#include "db/ban_rules.h"
#include "db/database_file.h"
#include "db/mail_store.h"
#include "db/templates.h"
#include "db/user_record.h"
#include "events/channel_member.h"
#include "net/chat_client.h"

namespace channelbot {

// What load_database found. `copy_failed`: lines were skipped and the file
// as read could not be kept beside it, so it must not be saved over.
enum class DatabaseLoad { loaded, missing, unreadable, copy_failed };
// What load_mail found; a missing mail.txt is `loaded` (no mail waiting).
enum class MailLoad { loaded, unreadable, copy_failed };

// The lock file that keeps a second bot out of the working directory, and
// the exit status of a bot that finds it held.
inline constexpr const char* kLockFile = "channelbot.lock";
inline constexpr int kAlreadyRunningExit = 3;
// At most this many botmails from one sender wait at any time.
inline constexpr std::size_t kMailWaitingPerSender = 20;

// Whether an expanded template starts the server line (said in the channel)
// or follows a prefix of the program's own ("/m name ", "[name] ", "/away ").
enum class LineStart { starts_line, after_prefix };

// The bot: a ChatClient with the moderator's state, which it keeps in
// components (the user store, the ban rules) and, for the rest, in the
// fields below. README.md's code map says which folder holds which of its
// members.
class ChannelBot : public ChatClient {
  public:
    explicit ChannelBot(Services services);

    // Configuration, database, mail, the owner's Master record, a save and
    // the banner, after taking the working directory's lock. Returns the exit
    // code when the program must end (255 for a configuration fault or a
    // data file that must not be saved over, kAlreadyRunningExit when
    // another bot holds the lock), nothing when it may go on.
    std::optional<int> start_up();

    // ---- configuration ----
    // Reads config.txt and applies it; false on a fault that must end the
    // program (its messages have been printed).
    bool read_config();
    void apply_config(const Config& config);

    // ---- records and rights ----
    // Wall-clock time: for what is stored (last_seen, botmail) or shown.
    Ticks now() { return services_.clock.now_ticks(); }
    std::int64_t seconds_since(Ticks t) { return seconds_between(t, now()); }
    // Steady time: for durations kept in memory only (a member's listing,
    // a meeting), which a step of the wall clock must not stretch or cut.
    Ticks steady_now() { return services_.clock.steady_ticks(); }
    std::int64_t steady_seconds_since(Ticks t) { return seconds_between(t, steady_now()); }
    UserRecord* find_user(std::string_view name) { return users.find_user(name); }
    bool is_regular_or_above(std::string_view name);
    bool is_operator_or_above(std::string_view name);
    bool is_master(std::string_view name);
    bool is_banned_user(std::string_view name);

    // ---- data files ----
    // Empties `users` and reads database.txt into it. `missing`: no file, an
    // empty database (reported). `unreadable`: the file exists but could not
    // be read; `users` is left empty as well, and the caller decides: start-up
    // ends the program rather than save an empty database over it, reload
    // puts back the records it copied aside before calling. Damaged lines are
    // skipped and reported; the rest still loads (`loaded`).
    // Skipped lines make a copy of the file as read first (`copy_failed` when
    // it could not be written; `users` then holds what was read, and the
    // caller must not save). database_lines_skipped counts them.
    DatabaseLoad load_database();
    std::size_t database_lines_skipped = 0;
    // False when the save failed (the message has been printed): the file was
    // left as it was, or, after a failed directory sync only, it holds the
    // new content but may not survive a crash.
    // The first save of each UTC day keeps the old file in the backups folder.
    bool save_database();
    // Empties `mail_queue` and reads mail.txt; `unreadable` and
    // `copy_failed` mean mail.txt must not be saved over.
    MailLoad load_mail();
    bool save_mail();
    void queue_mail(std::string_view sender, std::string_view recipient, std::string_view text);
    void deliver_mail(UserRecord& record, std::string_view present);

    // ---- templates ----
    // Expands and sends `text` (no line end). A line that the template does
    // not itself begin with "/" (or "!") is never sent beginning with "/"
    // (or "!"): it is refused and logged, naming `caller`. Returns whether
    // it was sent.
    bool expand_template(const std::optional<std::string>& text, std::string_view name,
                         LineStart start, std::string_view caller);
    // True (and logged) when `line`, exactly as it goes out, would read as a
    // server command or a command to other bots although `format` does not.
    bool refuse_line_start(std::string_view format, std::string_view line, std::string_view caller);
    // Sends the elapsed time since `t` in words.
    void send_format_span(Ticks t);

    // ---- bans, greetings, merging ----
    // BanRules::match_tagban_for with the record of `name`.
    bool match_tagban(std::string_view name, std::string* matched = nullptr,
                      std::string* tag = nullptr);
    void greet_or_ban(UserRecord* record, std::string_view present);
    // `from` is removed from `users`; references to it are invalid afterwards.
    void merge_users(UserRecord& from, UserRecord& into, std::string_view present);

    // ---- channel member list ----
    ChannelMember* find_member(std::string_view name);
    ChannelMember& add_member(std::string_view name, std::uint32_t flags, int product);
    void remove_member(ChannelMember& member);
    void clear_members();
    bool product_barred(std::string_view name);
    void sweep_members();
    void designate_best(bool include_bot);
    void set_designated(ChannelMember* member);
    // Status ban, else product bar, else tag ban, as the sweep judges a
    // present member; true when a ban line was sent.
    bool judge_member(const ChannelMember& member);
    // How a member whose record has the same status as the designated
    // member's fares: a join leaves the designation where it is; a listing
    // takes it, as the sweep gives it to the most recently listed.
    enum class Ties { keep_designated, newest_wins };
    // `member` (whose record is `record`, Regular or above) is designated
    // when nobody is, or when it outranks the designated member's record
    // (or equals it, by `ties`).
    void designate_if_outranking(ChannelMember& member, const UserRecord& record, Ties ties);

    // ---- event handlers ----
    void on_tick() override;
    void on_connection_closed() override;
    bool on_user(const std::string& name, std::uint32_t flags, const std::string& text) override;
    bool on_join(const std::string& name, std::uint32_t flags, const std::string& text) override;
    bool on_user_flags(const std::string& name, std::uint32_t flags,
                       const std::string& text) override;
    bool on_leave(const std::string& name, std::uint32_t flags, const std::string& text) override;
    bool on_channel(const std::string& name, std::uint32_t flags, const std::string& text) override;
    bool on_event_1023(const std::string& name, std::uint32_t flags,
                       const std::string& text) override;
    bool on_info(const std::string& name, std::uint32_t flags, const std::string& text) override;
    bool on_error(const std::string& name, std::uint32_t flags, const std::string& text) override;
    bool on_name(const std::string& name, std::uint32_t flags, const std::string& text) override;

    // ---- command interpreter ----
    bool on_talk(const std::string& name, std::uint32_t flags, const std::string& text) override;
    bool on_whisper(const std::string& name, std::uint32_t flags, const std::string& text) override;

    // ---- state (every field with its value after construction) ----
    UserDatabase users;
    std::vector<CustomCommand> custom_commands;  // newest COMMAND line first
    MailQueue mail_queue;                        // newest first
    std::vector<std::string> home_channels;      // newest CHAN line first
    // The primary channel: the first CHAN line, the last of home_channels.
    // Index into home_channels; none until configured.
    std::optional<std::size_t> home_channel;
    std::vector<std::string> whisperback_commands;
    std::vector<std::string> talkback_commands;
    MemberList inchan_users;
    // Points into inchan_users; cleared whenever its entry is removed.
    ChannelMember* designated_member = nullptr;
    std::vector<std::string> channel_bots;
    bool in_home_channel = false;
    bool meeting_active = false;
    Ticks meeting_started = 0;  // steady clock (steady_now)
    bool ignore_guests = false;
    bool bot_has_ops = false;
    std::int32_t timekick_limit = 0;
    std::int32_t autopurge_limit = 0;
    BanRules bans;
    std::optional<std::string> away_template;
    std::optional<std::string> newcomer_greeting;
    std::array<std::optional<std::string>, 5> status_greetings;
    std::string owner_name;

    // Tick state, kept for the life of the program.
    std::uint32_t timekick_counter = 0;
    std::int32_t rejoin_counter = 0;
    std::int32_t return_counter = 0;
    std::optional<std::size_t> last_tried_channel;  // index into home_channels

    // Command state.
    OutputBudget output_budget;
    TemplateArgs template_args;
    std::string last_unrecognised_sender;
    int unrecognised_repeat_count = 0;

    const std::string& home_channel_name() const;

  private:
    // Held for the life of the bot: one bot per working directory.
    std::unique_ptr<FileLock> instance_lock_;
    // The UTC day (YYYYMMDD) whose backup has been seen to.
    std::string backup_day_;
    void keep_backup_of_the_day();

    // ---- commands ----
    template <class... A>
    void answer(bool whisper_reply, std::string_view caller, std::string_view format,
                const A&... args) {
        if (whisper_reply) send_logged("/m %s ", caller);
        send_logged(format, args...);
    }
    // The record of the name a command was given; answers "no name" or
    // `not_found` (a format taking the name) itself when there is none.
    const UserRecord* record_asked_for(bool whisper_reply, std::string_view caller,
                                       Tokenizer& words, std::string_view not_found);
    // The reply rule with the line-start guard: a line said in the channel
    // whose format does not begin with "/" or "!" never reaches the server
    // beginning with one (a user's name or words came first, which would
    // make it a server command given with the bot's rights, or a command to
    // other bots given with the bot's rank). Such a line is
    // refused and logged, naming the caller. Returns whether it was sent.
    template <class... A>
    bool reply(bool whisper_reply, std::string_view caller, std::string_view format,
               const A&... args) {
        if (!whisper_reply &&
            refuse_line_start(
                format, format_text(format, {FormatArg(args)...}, TextArgs::without_line_breaks),
                caller)) {
            return false;
        }
        answer(whisper_reply, caller, format, args...);
        return true;
    }
    // Steps of the dispatch after the command word has been taken.
    void answer_talk(std::string_view name, std::string_view first, Tokenizer& words);
    void answer_whisper(std::string_view name, const std::string& first, Tokenizer& words);
    // Runs `answer`; a caller below Regular gets only what the output budget
    // still pays for, and nothing once it is used up.
    void answer_within_budget(std::string_view caller, const std::function<void()>& answer);
    void refuse_over_budget(std::string_view caller, Ticks when);
    void run_custom_command(const CustomCommand& command, bool whisper_reply,
                            std::string_view caller, Tokenizer& words);
    // Spoken form without "!", or whispered form; false if no such command.
    bool run_builtin_command(std::string_view word, bool whisper_reply, std::string_view caller,
                             Tokenizer& words);
    const CustomCommand* find_custom_command(std::string_view word) const;
    // Whether a line said in the channel, by its first word, runs the
    // built-in reload command.
    bool is_spoken_reload(const std::optional<std::string>& first_word) const;
    // The name recorded as who banned: the caller's main nick if known.
    std::string banner_name(std::string_view caller);
    // The operators and regulars lists: main nicks of records with a status
    // in [lowest, highest], ten names a line.
    void send_status_list(bool whisper_reply, std::string_view caller, std::string_view heading,
                          int lowest, int highest);

    void cmd_iam(bool whisper_reply, std::string_view caller, Tokenizer& words);
    void cmd_notmynick(bool whisper_reply, std::string_view caller, Tokenizer& words);
    void cmd_seen(bool whisper_reply, std::string_view caller, Tokenizer& words);
    void cmd_allseen(bool whisper_reply, std::string_view caller, Tokenizer& words);
    void cmd_whois(bool whisper_reply, std::string_view caller, Tokenizer& words);
    void cmd_who(bool whisper_reply, std::string_view caller, Tokenizer& words);
    void cmd_operators(bool whisper_reply, std::string_view caller, Tokenizer& words);
    void cmd_regulars(bool whisper_reply, std::string_view caller, Tokenizer& words);
    void cmd_tagban(bool whisper_reply, std::string_view caller, Tokenizer& words);
    void cmd_server(bool whisper_reply, std::string_view caller, Tokenizer& words);
    void cmd_say(bool whisper_reply, std::string_view caller, Tokenizer& words);
    void cmd_about(bool whisper_reply, std::string_view caller, Tokenizer& words);
    void cmd_kick(bool whisper_reply, std::string_view caller, Tokenizer& words);
    void cmd_ban(bool whisper_reply, std::string_view caller, Tokenizer& words);
    void cmd_unban(bool whisper_reply, std::string_view caller, Tokenizer& words);
    void cmd_killuser(bool whisper_reply, std::string_view caller, Tokenizer& words);
    void cmd_designate(bool whisper_reply, std::string_view caller, Tokenizer& words);
    void cmd_promote(bool whisper_reply, std::string_view caller, Tokenizer& words);
    void cmd_demote(bool whisper_reply, std::string_view caller, Tokenizer& words);
    void cmd_meeting(bool whisper_reply, std::string_view caller, Tokenizer& words);
    void cmd_mail(bool whisper_reply, std::string_view caller, Tokenizer& words);
    void cmd_resign(bool whisper_reply, std::string_view caller, Tokenizer& words);
    void cmd_reload(bool whisper_reply, std::string_view caller, Tokenizer& words);
    void cmd_shutdown(bool whisper_reply, std::string_view caller, Tokenizer& words);
};

}  // namespace channelbot

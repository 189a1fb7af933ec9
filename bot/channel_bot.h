#pragma once

#include <memory>
#include <optional>
#include <string>

#include "commands/dispatch.h"
#include "config/config.h"
#include "config/config_reloader.h"
#include "db/ban_rules.h"
#include "db/mail_box.h"
#include "db/user_store.h"
#include "events/channel.h"
#include "events/channel_events.h"
#include "events/meeting.h"
#include "events/template_sender.h"
#include "events/tick.h"
#include "net/chat_client.h"
#include "platform/reload_signal.h"

namespace channelbot {

// The lock file that keeps a second bot out of the working directory, and
// the exit status of a bot that finds it held.
inline constexpr const char* kLockFile = "channelbot.lock";
inline constexpr int kAlreadyRunningExit = 3;

// The bot: a ChatClient whose events go to the components that handle them.
// It owns every component and holds no state of its own; README.md's code
// map says which folder holds which.
class ChannelBot : public ChatClient, public ConfigReloader {
  public:
    explicit ChannelBot(Services services);

    // Where SIGHUP's requests to read config.txt again come from; none: no
    // such requests. `requests` outlives the bot.
    void set_reload_requests(ReloadRequests* requests) { reload_requests_ = requests; }

    // Configuration, database, mail, the owner's Master record, a save and
    // the banner, after taking the working directory's lock. Returns the exit
    // code when the program must end (255 for a configuration fault or a
    // data file that must not be saved over, kAlreadyRunningExit when
    // another bot holds the lock), nothing when it may go on.
    std::optional<int> start_up();

    // Reads config.txt and applies it; false on a fault that must end the
    // program (its messages have been printed).
    bool read_config();
    void apply_config(Config config);
    // Reads config.txt again and applies it, keeping the connection: the
    // settings of the connection itself (SERVER, PORT, NAME, PASS, CHAN)
    // wait for the next one. A file with faults changes nothing. The log
    // says what happened, the faults included.
    ReloadOutcome reload_config() override;

    // The components.
    const Config& config() const { return config_; }
    UserStore& store() { return store_; }
    UserDatabase& users() { return store_.users(); }
    const UserDatabase& users() const { return store_.users(); }
    MailBox& mail() { return mail_; }
    const MailBox& mail() const { return mail_; }
    BanRules& bans() { return bans_; }
    Channel& channel() { return channel_; }
    const Channel& channel() const { return channel_; }
    Meeting& meeting() { return meeting_; }
    const Meeting& meeting() const { return meeting_; }
    TemplateSender& templates() { return templates_; }
    ChannelEvents& events() { return events_; }
    const Ticker& ticker() const { return ticker_; }

    // The events, each handed to the component that handles it.
    void on_tick() override;
    void on_received() override;
    void on_connection_closed() override;
    void on_pass_end() override;
    void at_safe_point(SafePoint where) override;
    bool on_user(const std::string& name, std::uint32_t flags, const std::string& text) override;
    bool on_join(const std::string& name, std::uint32_t flags, const std::string& text) override;
    bool on_user_flags(const std::string& name, std::uint32_t flags,
                       const std::string& text) override;
    bool on_leave(const std::string& name, std::uint32_t flags, const std::string& text) override;
    bool on_talk(const std::string& name, std::uint32_t flags, const std::string& text) override;
    bool on_channel(const std::string& name, std::uint32_t flags, const std::string& text) override;
    bool on_whisper(const std::string& name, std::uint32_t flags, const std::string& text) override;
    bool on_event_1023(const std::string& name, std::uint32_t flags,
                       const std::string& text) override;
    bool on_info(const std::string& name, std::uint32_t flags, const std::string& text) override;
    bool on_error(const std::string& name, std::uint32_t flags, const std::string& text) override;
    bool on_name(const std::string& name, std::uint32_t flags, const std::string& text) override;

    // Saves the records and the mail where they hold changes their files do
    // not (a failed save included); false when either could not be saved.
    bool save_pending();
    // The last duty after a stop signal (`name`) ended the driver: what is
    // not on disk yet is saved, and the log says why the bot stopped.
    void finish_after_stop(std::string_view name);

  private:
    // The first line of each run, in the log once its file is known.
    void log_start();
    // After a configuration fault has been named: false, to end the program.
    bool stop_for_config_fault(bool login_key_missing);
    // The OWNER's record is Master; true when a record changed.
    bool ensure_owner_record();

    // The connection's settings of a configuration read again, kept until
    // the next connection: the one in use was made with the old ones.
    std::optional<ConnectionSettings> next_connection_;
    ReloadRequests* reload_requests_ = nullptr;  // not owned

    // Held for the life of the bot: one bot per working directory.
    std::unique_ptr<FileLock> instance_lock_;
    Config config_;
    UserStore store_;
    MailBox mail_;
    BanRules bans_;
    Channel channel_;
    Meeting meeting_;
    TemplateSender templates_;
    ChannelEvents events_;
    Ticker ticker_;
    CommandInterpreter commands_;
};

}  // namespace channelbot

#pragma once

#include <optional>
#include <string_view>

#include "commands/answer.h"
#include "commands/caller.h"
#include "commands/rehash_answers.h"
#include "db/ban_rules.h"
#include "db/committer.h"
#include "db/mail_box.h"
#include "db/user_store.h"
#include "events/channel.h"
#include "events/meeting.h"
#include "net/exit_request.h"
#include "net/session.h"
#include "platform/clock.h"
#include "platform/reload_signal.h"

namespace channelbot {

// One command as given: who gave it (decided before it runs), how it is
// answered, what its row says it takes (read from the line and looked up
// once, before it runs), and the answer being written.
struct CommandCall {
    const Caller& caller;
    ReplyMode mode;
    // The word after the command's, as given; for an optional name left out,
    // the caller's own name. Empty when the row takes none.
    std::string_view name;
    // Whether the line gave that word.
    bool named = false;
    // The record `name` is on, for a row that takes a name; null when there
    // is none.
    const UserRecord* record = nullptr;
    // The rest of the line, as it stands (it may begin with blanks), for a
    // row that takes text; none when nothing follows.
    std::optional<std::string_view> text;
    Answer& answer;

    bool whispered() const { return mode == ReplyMode::whisper; }
    // The same call answered in the channel whatever way it came (say, the
    // meeting: they concern the whole channel).
    CommandCall in_channel() const {
        CommandCall call = *this;
        call.mode = ReplyMode::in_channel;
        return call;
    }
    // A whole reply line (see Answer::reply); false when it was refused.
    template <class... A>
    bool reply(std::string_view format, const A&... args) const {
        return reply_line(LineText().add(format, args...));
    }
    bool reply_line(const LineText& text) const { return answer.reply(caller.name, mode, text); }
};

// What the built-in commands work on. The configuration and the template
// sender are not among them: custom commands are the dispatcher's.
struct CommandContext {
    const Session& session;  // the bot's own name, the server in use
    Clock& clock;
    UserStore& store;
    // The reload command's save before it reads the file.
    Committer& committer;
    MailBox& mail;
    const BanRules& bans;  // the tag bans, shown
    Channel& channel;
    Meeting& meeting;
    ExitRequest& exit;  // the shutdown command
    // The rehash command: the request SIGHUP makes too, and the callers
    // answered once the configuration has been read again.
    ReloadRequests& reload;
    RehashAnswers& rehash_answers;

    UserDatabase& users() { return store.users(); }
    // Whether `name` holds a record of at least `status`, or is the bot's
    // own (the caller's rights are in its Caller).
    bool rank_at_least(std::string_view name, int status) const {
        return store.users().has_status_at_least(name, status, session.own_name);
    }
    // The same for the name a command was given, whose record the call
    // holds already.
    bool named_at_least(const CommandCall& call, int status) const {
        return (call.record && call.record->status >= status) ||
               names_equal(call.name, session.own_name);
    }
};

}  // namespace channelbot

#include <algorithm>

#include "commands/builtin_commands.h"
#include "commands/command_table.h"
#include "db/templates.h"
#include "net/pacing.h"

namespace channelbot {

namespace {

constexpr std::size_t kAllseenRecords = 10;
constexpr int kListNamesPerLine = 10;
constexpr std::string_view kAboutAddress = "https://channelbot.example.org/";

constexpr std::string_view kNoEntry = "Sorry no entry on file...rejoin channel\r\n";

// The nick the user was seen under last; a record read from a damaged
// file may have none, and then its main nick stands in.
std::string_view latest_nick(const UserRecord& r) {
    return r.nicks().empty() ? r.main_nick() : r.nicks().front();
}

// Whether the user of `own` may move into `claimed` by their own word. A
// shared known account proves it is one person. Without that proof (an
// account of 0 means only that no whois reply has tied the record yet, as
// for the owner after every start) a claim must not raise the caller: else
// anyone could step into the owner's Master record.
bool may_join_record(const UserRecord& own, const UserRecord& claimed) {
    if (own.account != claimed.account) return false;
    if (own.account != 0) return true;
    return claimed.status <= own.status;
}

}  // namespace

void cmd_iam(CommandContext& ctx, const CommandCall& call) {
    const std::string_view nick = call.name;
    const UserRecord* own = call.caller.record;
    if (!own) {
        call.reply(kNoEntry);
        return;
    }
    constexpr std::string_view kUseYourNicks = "Use one of your nicks; !whois %s to see them\r\n";
    if (const std::optional<std::string_view> listed = UserDatabase::listed_nick(*own, nick)) {
        // The old main nick stays behind as a plain nick, which a name with a
        // file marker may never be.
        if (!names_equal(*listed, own->main_nick()) &&
            begins_with_record_marker(own->main_nick())) {
            call.reply(kUseYourNicks, call.caller.name);
            return;
        }
        ctx.users().set_main_nick(*own, *listed);
        call.reply("Changed name to %s\r\n", own->main_nick());
        return;
    }
    const UserRecord* claimed = call.record;
    if (!claimed || !may_join_record(*own, *claimed) ||
        begins_with_record_marker(call.caller.name)) {
        call.reply(kUseYourNicks, call.caller.name);
        return;
    }

    // The gatekeeper found `own` through a nick equal to the caller's name. A
    // record left without nicks is removed with it: nobody could ever be
    // found under it again.
    ctx.users().move_nick(*own, *claimed, call.caller.name);
    call.reply("You have been moved to %s's database entry\r\n", claimed->main_nick());
}

void cmd_notmynick(CommandContext& ctx, const CommandCall& call) {
    const std::string_view nick = call.name;
    if (names_equal(nick, call.caller.name)) {
        call.reply("You are currently using that nick\r\n");
        return;
    }
    const UserRecord* own = call.caller.record;
    if (!own) {
        call.reply(kNoEntry);
        return;
    }
    // The caller's present nick stays listed, so a nick remains.
    if (!ctx.users().disown_nick(*own, nick)) {
        call.reply("%s is not listed as one of your nicks\r\n", nick);
        return;
    }
    call.reply("Removed %s from your list of nicks\r\n", nick);
}

void cmd_seen(CommandContext& ctx, const CommandCall& call) {
    const UserRecord* r = call.record;
    if (!r) {
        call.reply("Haven't ever noticed %s.\r\n", call.name);
        return;
    }
    const std::string_view latest = latest_nick(*r);
    LineText line;
    line.add("%s", latest);
    if (!names_equal(r->main_nick(), latest)) line.add(" [%s]", r->main_nick());
    line.add(" joined, left or talked %s ago\r\n",
             span_between(r->last_seen, ctx.clock.now_ticks()));
    call.answer.tells_of_records(ctx.users().changed_since_saved(*r));
    call.reply_line(line);
}

void cmd_allseen(CommandContext& ctx, const CommandCall& call) {
    LineText line;
    line.add("Last 10 I've seen:");
    std::size_t shown = 0;
    bool changed = false;
    for (const UserRecord& r : ctx.users().records()) {
        if (shown++ == kAllseenRecords) break;
        changed = changed || ctx.users().changed_since_saved(r);
        const std::string_view latest = latest_nick(r);
        line.add(" %s", latest);
        if (!names_equal(r.main_nick(), latest)) line.add("/%s", r.main_nick());
    }
    call.answer.tells_of_records(changed);
    call.reply_line(line.add("\r\n"));
}

void cmd_whois(CommandContext& ctx, const CommandCall& call) {
    const UserRecord* r = call.record;
    if (!r) {
        call.reply("Sorry, no match for %s\r\n", call.name);
        return;
    }
    LineText line;
    line.add("%s (%c", r->main_nick(), status_letter(r->status));
    if (r->account != 0) line.add(" %d", r->account);
    line.add(") uses nicks:");
    // The nicks' order and letter case are a sighting's.
    for (std::string_view n : r->nicks()) line.add(" %s", n);
    call.answer.tells_of_records(ctx.users().changed_since_saved(*r));
    call.reply_line(line.add("\r\n"));
    if (r->status == Banned) {
        call.reply("%s was banned by %s (%s)\r\n", r->main_nick(),
                   r->banned_by().value_or("an operator"),
                   r->ban_reason().value_or(kDefaultBanReason));
    }
}

void cmd_who(CommandContext& ctx, const CommandCall& call) {
    LineText line;
    line.add("I see:");
    for (const ChannelMember& m : ctx.channel.members()) line.add(" %s", m.name);
    call.reply_line(line.add("\r\n"));
}

namespace {

void send_status_list(CommandContext& ctx, const CommandCall& call, std::string_view heading,
                      int lowest, int highest) {
    LineText line;
    line.add(heading);
    int sent = 0;
    for (const UserRecord& r : ctx.users().records()) {
        if (r.status < lowest || r.status > highest || !r.has_main_nick()) continue;
        line.add(" %s", r.main_nick());
        // Each further line of a whispered list is a whisper of its own;
        // said in the channel, it begins with a user's name, which must not
        // make it a command: the list ends there.
        if (++sent % kListNamesPerLine == 0) {
            if (!call.reply_line(line.add("\r\n"))) return;
            line = LineText();
        }
    }
    if (sent == 0 || sent % kListNamesPerLine != 0) call.reply_line(line.add("\r\n"));
}

}  // namespace

void cmd_operators(CommandContext& ctx, const CommandCall& call) {
    send_status_list(ctx, call, "Channel operators:", Operator, Master);
}

void cmd_regulars(CommandContext& ctx, const CommandCall& call) {
    send_status_list(ctx, call, "Channel regulars:", Regular, Regular);
}

void cmd_tagban(CommandContext& ctx, const CommandCall& call) {
    LineText line;
    line.add("Tagbans are:");
    for (const std::string& t : ctx.bans.tagbans()) line.add(" %s", t);
    call.reply_line(line.add("\r\n"));
}

void cmd_server(CommandContext& ctx, const CommandCall& call) {
    if (const std::optional<std::string>& host = ctx.session.server) {
        call.reply("I am currently using %s\r\n", *host);
    }
}

void cmd_say(CommandContext&, const CommandCall& call) {
    // Said in the channel even when whispered: that is the point of it.
    call.in_channel().reply("%s says: %s\r\n", call.caller.name, call.text.value_or(""));
}

void cmd_help(CommandContext&, const CommandCall& call) {
    if (call.named) {
        if (const CommandRow* row = find_command_row(call.name)) {
            call.reply("%s\r\n", row->help);
        } else {
            call.reply("No command %s; help alone lists them\r\n", call.name);
        }
        return;
    }
    const int status = call.caller.status();
    // Each line, its whisper prefix and line end included, fits a server line.
    const std::size_t prefix = call.whispered() ? 4 + call.caller.name.size() : 0;
    constexpr std::string_view kHeading = "Commands (help WORD tells more):";
    std::size_t length = prefix + kHeading.size();
    LineText line;
    line.add(kHeading);
    for (const CommandRow& row : command_table()) {
        if (row.least_status > status) continue;
        if (length + 1 + row.word.size() + 2 > kMaxServerLineBytes) {
            call.reply_line(line.add("\r\n"));
            line = LineText();
            length = prefix;
        }
        line.add(line.empty() ? "%s" : " %s", row.word);
        length += 1 + row.word.size();
    }
    call.reply_line(line.add("\r\n"));
}

void cmd_about(CommandContext&, const CommandCall& call) {
    call.reply("channelbot %s - a channel guard\r\n", CHANNELBOT_VERSION);
    call.reply("For more info on Corvane bots, see:\r\n");
    call.reply("     %s\r\n", kAboutAddress);
    call.reply("Also see Dravel~'s Starcraft Page:\r\n");
    call.reply("             %s\r\n", kAboutAddress);
}

}  // namespace channelbot

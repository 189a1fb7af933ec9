#include <algorithm>

#include "bot/channel_bot.h"

namespace channelbot {

namespace {

constexpr std::size_t kAllseenRecords = 10;
constexpr int kListNamesPerLine = 10;
constexpr std::string_view kAboutAddress = "https://channelbot.example.org/";

constexpr std::string_view kNoEntry = "Sorry no entry on file...rejoin channel\r\n";
constexpr std::string_view kNeedPlayer = "You must supply the name of a player\r\n";

// The nick the user was seen under last; a record read from a damaged
// file may have none, and then its main nick stands in.
const std::string& latest_nick(const UserRecord& r) {
    return r.nicks.empty() ? r.main_nick : r.nicks.front().name;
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

void ChannelBot::cmd_iam(bool whisper_reply, std::string_view caller, Tokenizer& words) {
    const std::optional<std::string> nick = words.next_word();
    if (!nick) {
        reply(whisper_reply, caller, "Who are you claiming to be?\r\n");
        return;
    }
    UserRecord* own = find_user(caller);
    if (!own) {
        reply(whisper_reply, caller, kNoEntry);
        return;
    }
    constexpr std::string_view kUseYourNicks = "Use one of your nicks; !whois %s to see them\r\n";
    if (const std::string* listed = UserDatabase::listed_nick(*own, *nick)) {
        // The old main nick stays behind as a plain nick, which a name with a
        // file marker may never be.
        if (!names_equal(*listed, own->main_nick) && begins_with_record_marker(own->main_nick)) {
            reply(whisper_reply, caller, kUseYourNicks, caller);
            return;
        }
        own->main_nick = *listed;
        save_database();
        reply(whisper_reply, caller, "Changed name to %s\r\n", own->main_nick);
        return;
    }
    UserRecord* claimed = find_user(*nick);
    if (!claimed || !may_join_record(*own, *claimed) || begins_with_record_marker(caller)) {
        reply(whisper_reply, caller, kUseYourNicks, caller);
        return;
    }

    // find_user found `own` through a nick equal to the caller's name. A
    // record left without nicks is removed with it: nobody could ever be
    // found under it again.
    users.move_nick(*own, *claimed, caller);
    save_database();
    reply(whisper_reply, caller, "You have been moved to %s's database entry\r\n",
          claimed->main_nick);
}

void ChannelBot::cmd_notmynick(bool whisper_reply, std::string_view caller, Tokenizer& words) {
    const std::optional<std::string> nick = words.next_word();
    if (!nick) return;
    if (names_equal(*nick, caller)) {
        reply(whisper_reply, caller, "You are currently using that nick\r\n");
        return;
    }
    UserRecord* own = find_user(caller);
    if (!own) {
        reply(whisper_reply, caller, kNoEntry);
        return;
    }
    // The caller's present nick stays listed, so a nick remains.
    if (!users.disown_nick(*own, *nick)) {
        reply(whisper_reply, caller, "%s is not listed as one of your nicks\r\n", *nick);
        return;
    }
    save_database();
    reply(whisper_reply, caller, "Removed %s from your list of nicks\r\n", *nick);
}

const UserRecord* ChannelBot::record_asked_for(bool whisper_reply, std::string_view caller,
                                               Tokenizer& words, std::string_view not_found) {
    const std::optional<std::string> name = words.next_word();
    if (!name) {
        reply(whisper_reply, caller, kNeedPlayer);
        return nullptr;
    }
    const UserRecord* r = find_user(*name);
    if (!r) reply(whisper_reply, caller, not_found, *name);
    return r;
}

void ChannelBot::cmd_seen(bool whisper_reply, std::string_view caller, Tokenizer& words) {
    const UserRecord* r =
        record_asked_for(whisper_reply, caller, words, "Haven't ever noticed %s.\r\n");
    if (!r) return;
    const std::string& latest = latest_nick(*r);
    if (!reply(whisper_reply, caller, "%s", latest)) return;
    if (!names_equal(r->main_nick, latest)) send_logged(" [%s]", r->main_nick);
    send_logged(" joined, left or talked ");
    send_format_span(r->last_seen);
    send_logged(" ago\r\n");
}

void ChannelBot::cmd_allseen(bool whisper_reply, std::string_view caller, Tokenizer&) {
    reply(whisper_reply, caller, "Last 10 I've seen:");
    std::size_t shown = 0;
    for (const UserRecord& r : users.records()) {
        if (shown++ == kAllseenRecords) break;
        const std::string& latest = latest_nick(r);
        send_logged(" %s", latest);
        if (!names_equal(r.main_nick, latest)) send_logged("/%s", r.main_nick);
    }
    send_logged("\r\n");
}

void ChannelBot::cmd_whois(bool whisper_reply, std::string_view caller, Tokenizer& words) {
    const UserRecord* r =
        record_asked_for(whisper_reply, caller, words, "Sorry, no match for %s\r\n");
    if (!r) return;
    if (reply(whisper_reply, caller, "%s (%c", r->main_nick, status_letter(r->status))) {
        if (r->account != 0) send_logged(" %d", r->account);
        send_logged(") uses nicks:");
        for (const NickEntry& n : r->nicks) send_logged(" %s", n.name);
        send_logged("\r\n");
    }
    if (r->status == Banned) {
        reply(whisper_reply, caller, "%s was banned by %s (%s)\r\n", r->main_nick,
              r->banned_by.value_or("an operator"), r->ban_reason.value_or("You are banned"));
    }
}

void ChannelBot::cmd_who(bool whisper_reply, std::string_view caller, Tokenizer&) {
    reply(whisper_reply, caller, "I see:");
    for (const ChannelMember& m : inchan_users) send_logged(" %s", m.name);
    send_logged("\r\n");
}

void ChannelBot::send_status_list(bool whisper_reply, std::string_view caller,
                                  std::string_view heading, int lowest, int highest) {
    reply(whisper_reply, caller, heading);
    int sent = 0;
    for (const UserRecord& r : users.records()) {
        if (r.status < lowest || r.status > highest || !r.has_main_nick()) continue;
        if (sent > 0 && sent % kListNamesPerLine == 0) {
            // Each further line of a whispered list is a whisper of its own;
            // said in the channel, it begins with a user's name, which must
            // not make it a command.
            if (whisper_reply) {
                send_logged("/m %s ", caller);
            } else if (refuse_line_start(" %s",
                                         format_text(" %s", {FormatArg(r.main_nick)},
                                                     TextArgs::without_line_breaks),
                                         caller)) {
                return;
            }
        }
        send_logged(" %s", r.main_nick);
        if (++sent % kListNamesPerLine == 0) send_logged("\r\n");
    }
    if (sent == 0 || sent % kListNamesPerLine != 0) send_logged("\r\n");
}

void ChannelBot::cmd_operators(bool whisper_reply, std::string_view caller, Tokenizer&) {
    send_status_list(whisper_reply, caller, "Channel operators:", Operator, Master);
}

void ChannelBot::cmd_regulars(bool whisper_reply, std::string_view caller, Tokenizer&) {
    send_status_list(whisper_reply, caller, "Channel regulars:", Regular, Regular);
}

void ChannelBot::cmd_tagban(bool whisper_reply, std::string_view caller, Tokenizer&) {
    reply(whisper_reply, caller, "Tagbans are:");
    for (const std::string& t : bans.tagbans()) send_logged(" %s", t);
    send_logged("\r\n");
}

void ChannelBot::cmd_server(bool whisper_reply, std::string_view caller, Tokenizer&) {
    if (std::optional<std::string> host = current_server_name()) {
        reply(whisper_reply, caller, "I am currently using %s\r\n", *host);
    }
}

void ChannelBot::cmd_say(bool whisper_reply, std::string_view caller, Tokenizer& words) {
    const std::optional<std::string> text = words.rest();
    if (!text) {
        reply(whisper_reply, caller, "Yes but WHAT do you want to say?\r\n");
        return;
    }
    // Said in the channel even when whispered: that is the point of it.
    reply(false, caller, "%s says: %s\r\n", caller, *text);
}

void ChannelBot::cmd_about(bool whisper_reply, std::string_view caller, Tokenizer&) {
    reply(whisper_reply, caller, "channelbot %s - a channel guard\r\n", CHANNELBOT_VERSION);
    reply(whisper_reply, caller, "For more info on Corvane bots, see:\r\n");
    reply(whisper_reply, caller, "     %s\r\n", kAboutAddress);
    reply(whisper_reply, caller, "Also see Dravel~'s Starcraft Page:\r\n");
    reply(whisper_reply, caller, "             %s\r\n", kAboutAddress);
}

}  // namespace channelbot

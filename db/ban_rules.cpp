#include "db/ban_rules.h"

#include <optional>

namespace channelbot {

namespace {

// The tag test looks at no more of a name or a tag than a name can hold.
constexpr std::size_t kMaxTagTestLength = kMaxNameLength;

constexpr std::string_view kDefaultBanner = "An operator";

std::string upper_copy(std::string_view text) {
    std::string copy(text.substr(0, kMaxTagTestLength));
    upcase_in_place(copy);
    return copy;
}

// The first tag (in the list's order) inside `upper_name`, or none.
const std::string* first_tag_in(const std::vector<std::string>& tags,
                                const std::string& upper_name) {
    for (const std::string& tag : tags) {
        if (upper_name.find(upper_copy(tag)) != std::string::npos) return &tag;
    }
    return nullptr;
}

std::string_view or_default(const std::optional<std::string>& value, std::string_view fallback) {
    return value && !value->empty() ? std::string_view(*value) : fallback;
}

template <class... A>
void send_ban(ChatClient& client, std::string_view name, std::string_view format,
              const A&... args) {
    client.send_logged(format, name, args...);
    client.log_line("****** Banned %s ******\n", name);
}

}  // namespace

bool BanRules::product_barred(int product) const {
    return product >= 0 && static_cast<std::size_t>(product) < barred_.size() &&
           barred_[static_cast<std::size_t>(product)];
}

bool BanRules::match_tagban_for(const UserRecord* record, std::string_view name,
                                std::string* matched, std::string* tag) const {
    auto hit = [&](std::string_view where, const std::string& found) {
        if (matched) *matched = std::string(where);
        if (tag) *tag = found;
        return true;
    };

    if (!record) {
        if (const std::string* found = first_tag_in(tagbans_, upper_copy(name))) {
            return hit(name, *found);
        }
        return false;
    }
    // Trusted users keep whatever nick they like.
    if (record->status >= Regular) return false;
    // An older nick with a tag still counts: changing nick does not lift a tag ban.
    for (std::string_view nick : record->nicks()) {
        if (const std::string* found = first_tag_in(tagbans_, upper_copy(nick))) {
            return hit(nick, *found);
        }
    }
    return false;
}

void BanRules::send_ban_by(ChatClient& client, std::string_view name, std::string_view banner,
                           std::string_view on_record, std::string_view reason) {
    send_ban(client, name, "/ban %s %s banned %s: %s\r\n", banner, on_record, reason);
}

void BanRules::send_status_ban(ChatClient& client, std::string_view name,
                               const UserRecord& record) {
    if (names_equal(name, client.own_name())) return;
    send_ban_by(client, name, or_default(record.banned_by(), kDefaultBanner), record.main_nick(),
                or_default(record.ban_reason(), kDefaultBanReason));
}

void BanRules::send_product_ban(ChatClient& client, std::string_view name, int product) {
    send_ban(client, name, "/ban %s No %s users allowed!!\r\n", product_name(product));
}

void BanRules::send_tag_ban(ChatClient& client, std::string_view name, std::string_view tag,
                            std::string_view matched) {
    send_ban(client, name, "/ban %s %s is tagbanned: %s\r\n", tag, matched);
}

void BanRules::send_unban(ChatClient& client, std::string_view name) {
    client.send_logged("/unban %s\r\n", name);
}

}  // namespace channelbot

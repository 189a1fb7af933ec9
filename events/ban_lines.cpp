#include "events/ban_lines.h"

#include <optional>
#include <string>

#include "db/ban_rules.h"
#include "net/products.h"

namespace channelbot {

namespace {

constexpr std::string_view kDefaultBanner = "An operator";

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

void send_ban_by(ChatClient& client, std::string_view name, std::string_view banner,
                 std::string_view on_record, std::string_view reason) {
    send_ban(client, name, "/ban %s %s banned %s: %s\r\n", banner, on_record, reason);
}

void send_status_ban(ChatClient& client, std::string_view name, const UserRecord& record) {
    if (names_equal(name, client.own_name())) return;
    send_ban_by(client, name, or_default(record.banned_by(), kDefaultBanner), record.main_nick(),
                or_default(record.ban_reason(), kDefaultBanReason));
}

void send_product_ban(ChatClient& client, std::string_view name, int product) {
    send_ban(client, name, "/ban %s No %s users allowed!!\r\n", product_name(product));
}

void send_tag_ban(ChatClient& client, std::string_view name, std::string_view tag,
                  std::string_view matched) {
    send_ban(client, name, "/ban %s %s is tagbanned: %s\r\n", tag, matched);
}

void send_unban(ChatClient& client, std::string_view name) {
    client.send_logged("/unban %s\r\n", name);
}

}  // namespace channelbot

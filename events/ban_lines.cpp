/*
 * Writes the server commands that ban and unban into the turn's Outbox. Each ban goes through
 * send_ban, which queues the enforced command and then a log note naming who was banned. The
 * public senders differ only in the format and arguments they pass. send_status_ban takes its
 * banner and reason from the record, falling back to defaults when they are missing.
 */
#include "events/ban_lines.h"

#include <optional>
#include <string>

#include "base/products.h"
#include "db/ban_rules.h"

namespace channelbot {

namespace {

constexpr std::string_view kDefaultBanner = "An operator";

std::string_view or_default(std::optional<std::string_view> value, std::string_view fallback) {
    // An absent or empty value both fall back, so a record with a blank reason still gets the
    // default.
    return value && !value->empty() ? *value : fallback;
}

template <class... A>
void send_ban(Outbox& out, std::string_view name, std::string_view format, const A&... args) {
    // `name` fills the first %s and `args` the rest. Example: send_product_ban(out, "bob", p)
    // queues "/ban bob No <product> users allowed!!".
    out.enforce(format, name, args...);
    out.note("****** Banned %s ******\n", name);
}

}  // namespace

void send_ban_by(Outbox& out, std::string_view name, std::string_view banner,
                 std::string_view on_record, std::string_view reason) {
    send_ban(out, name, "/ban %s %s banned %s: %s\r\n", banner, on_record, reason);
}

void send_status_ban(Outbox& out, std::string_view own_name, std::string_view name,
                     const UserRecord& record) {
    // Compared as names_equal compares, so a case variant of the bot's own name is not banned
    // either.
    if (names_equal(name, own_name)) return;
    send_ban_by(out, name, or_default(record.banned_by(), kDefaultBanner), record.main_nick(),
                or_default(record.ban_reason(), kDefaultBanReason));
}

void send_product_ban(Outbox& out, std::string_view name, int product) {
    send_ban(out, name, "/ban %s No %s users allowed!!\r\n", product_name(product));
}

void send_tag_ban(Outbox& out, std::string_view name, std::string_view tag,
                  std::string_view matched) {
    send_ban(out, name, "/ban %s %s is tagbanned: %s\r\n", tag, matched);
}

// No note is added here, unlike the ban senders.
void send_unban(Outbox& out, std::string_view name) { out.enforce("/unban %s\r\n", name); }

}  // namespace channelbot

#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "db/user_record.h"
#include "net/chat_client.h"
#include "net/products.h"

namespace channelbot {

// Stored as the reason of a ban given without one.
inline constexpr std::string_view kDefaultBanReason = "You are banned";

// The configured ban rules (tag bans and barred products), and the one
// place where ban lines go out: each is sent with its log line.
class BanRules {
  public:
    void set_tagbans(std::vector<std::string> tags) { tagbans_ = std::move(tags); }
    // Newest TAGBAN word first, the order in which they are tried.
    const std::vector<std::string>& tagbans() const { return tagbans_; }
    void set_barred_products(const std::array<bool, kProductCount>& barred) { barred_ = barred; }
    [[nodiscard]] bool product_barred(int product) const;

    // Whether a tag ban covers `name`, whose record (or none) has been looked
    // up: without a record the name itself is tested; a record below Regular
    // is tested by every nick it holds. The matching name and tag are stored
    // where asked for.
    [[nodiscard]] bool match_tagban_for(const UserRecord* record, std::string_view name,
                                        std::string* matched = nullptr,
                                        std::string* tag = nullptr) const;

    // "/ban name banner banned on_record: reason".
    static void send_ban_by(ChatClient& client, std::string_view name, std::string_view banner,
                            std::string_view on_record, std::string_view reason);
    // The ban a Banned record carries (its banner and reason, or the
    // defaults); never of the bot's own name, which a record may still say
    // is Banned (a hand-edited file, a merge).
    static void send_status_ban(ChatClient& client, std::string_view name,
                                const UserRecord& record);
    static void send_product_ban(ChatClient& client, std::string_view name, int product);
    // "/unban name": lifts a ban of the server's (no log line of its own).
    static void send_unban(ChatClient& client, std::string_view name);
    static void send_tag_ban(ChatClient& client, std::string_view name, std::string_view tag,
                             std::string_view matched);

  private:
    std::vector<std::string> tagbans_;
    std::array<bool, kProductCount> barred_{};
};

}  // namespace channelbot

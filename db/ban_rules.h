#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "base/products.h"
#include "db/user_record.h"

namespace channelbot {

// Stored as the reason of a ban given without one.
inline constexpr std::string_view kDefaultBanReason = "You are banned";

// The configured ban rules: tag bans and barred products. The ban lines
// themselves go out from events/ban_lines.h.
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

  private:
    std::vector<std::string> tagbans_;
    std::array<bool, kProductCount> barred_{};
};

}  // namespace channelbot

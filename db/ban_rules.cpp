#include "db/ban_rules.h"

namespace channelbot {

namespace {

// The tag test looks at no more of a name or a tag than a name can hold.
constexpr std::size_t kMaxTagTestLength = kMaxNameLength;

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

}  // namespace channelbot

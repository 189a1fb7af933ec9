#include "db/user_record.h"

#include <array>
#include <utility>

namespace channelbot {

namespace {

constexpr std::array<std::string_view, 5> kStatusNames{"Banned", "Guest", "Regular", "Operator",
                                                       "Master"};

}  // namespace

std::string_view status_name(int status) {
    if (status < Banned || status > Master) return "?";
    return kStatusNames[static_cast<std::size_t>(status)];
}

// ---- packed names ----

void PackedNames::Iterator::read() {
    head_ = 0;
    size_ = 0;
    if (at_ == end_) return;
    unsigned shift = 0;
    while (at_ + head_ < end_) {
        const auto byte = static_cast<unsigned char>(at_[head_++]);
        size_ |= static_cast<std::size_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) break;
        shift += 7;
    }
}

std::size_t PackedNames::size() const {
    std::size_t n = 0;
    for (auto it = begin(); it != end(); ++it) ++n;
    return n;
}

std::string_view PackedNames::operator[](std::size_t i) const {
    auto it = begin();
    while (i-- > 0) ++it;
    return *it;
}

void PackedNames::append(std::string& packed, std::string_view name) {
    std::size_t size = name.size();
    while (size >= 0x80) {
        packed.push_back(static_cast<char>((size & 0x7F) | 0x80));
        size >>= 7;
    }
    packed.push_back(static_cast<char>(size));
    packed.append(name);
}

bool holds_nick(PackedNames names, std::string_view name) {
    for (std::string_view n : names) {
        if (names_equal(n, name)) return true;
    }
    return false;
}

std::optional<std::string_view> listed_nick(const UserRecord& record, std::string_view name) {
    for (std::string_view n : record.nicks()) {
        if (names_equal(n, name)) return n;
    }
    return std::nullopt;
}

// ---- the record ----

UserRecord::UserRecord(const UserRecord& other)
    : status(other.status),
      last_seen(other.last_seen),
      account(other.account),
      names_(other.names_),
      rare_(other.rare_ ? std::make_unique<RareParts>(*other.rare_) : nullptr),
      id_(other.id_) {}

UserRecord& UserRecord::operator=(const UserRecord& other) {
    if (this != &other) {
        UserRecord copy(other);
        *this = std::move(copy);
    }
    return *this;
}

std::string_view UserRecord::nick_bytes() const {
    if (names_.empty()) return {};
    const std::string_view rest = std::string_view(names_).substr(1);
    if (static_cast<unsigned char>(names_[0]) != kMainNickApart) return rest;
    const std::string_view main = *PackedNames(rest).begin();
    return rest.substr(static_cast<std::size_t>(main.data() + main.size() - rest.data()));
}

UserRecord::Names UserRecord::names() const {
    if (names_.empty()) return {};
    const auto place = static_cast<unsigned char>(names_[0]);
    const std::string_view rest = std::string_view(names_).substr(1);
    if (place == kMainNickApart) {
        const std::string_view main = *PackedNames(rest).begin();
        return {PackedNames(
                    rest.substr(static_cast<std::size_t>(main.data() + main.size() - rest.data()))),
                main};
    }
    const PackedNames nicks(rest);
    if (place == kNoMainNick) return {nicks, {}};
    auto it = nicks.begin();
    for (unsigned i = 1; i < place; ++i) ++it;
    return {nicks, *it};
}

std::string_view UserRecord::main_nick() const {
    if (names_.empty()) return {};
    const auto place = static_cast<unsigned char>(names_[0]);
    if (place == kNoMainNick) return {};
    if (place == kMainNickApart) return *PackedNames(std::string_view(names_).substr(1)).begin();
    return nicks()[place - 1u];
}

PackedNames UserRecord::disowned() const {
    return rare_ ? PackedNames(rare_->disowned) : PackedNames();
}

const std::optional<std::string>& UserRecord::banned_by() const {
    static const std::optional<std::string> kAbsent;
    return rare_ ? rare_->banned_by : kAbsent;
}

const std::optional<std::string>& UserRecord::ban_reason() const {
    static const std::optional<std::string> kAbsent;
    return rare_ ? rare_->ban_reason : kAbsent;
}

UserRecord::RareParts& UserRecord::rare() {
    if (!rare_) rare_ = std::make_unique<RareParts>();
    return *rare_;
}

void UserRecord::drop_rare_if_empty() {
    if (rare_ && rare_->empty()) rare_.reset();
}

void UserRecord::set_nicks(const std::vector<std::string_view>& nicks, std::string_view main) {
    // Built aside: `nicks` and `main` may be read from names_ itself.
    std::string packed;
    std::size_t bytes = 1 + main.size() + 1;
    for (std::string_view n : nicks) bytes += n.size() + 1;
    packed.reserve(bytes);
    unsigned char place = kNoMainNick;
    if (!main.empty()) {
        place = kMainNickApart;
        for (std::size_t i = 0; i < nicks.size() && i + 1 < kMainNickApart; ++i) {
            if (nicks[i] == main) {
                place = static_cast<unsigned char>(i + 1);
                break;
            }
        }
    }
    if (place == kNoMainNick && nicks.empty()) {
        names_.clear();
        return;
    }
    packed.push_back(static_cast<char>(place));
    if (place == kMainNickApart) PackedNames::append(packed, main);
    for (std::string_view n : nicks) PackedNames::append(packed, n);
    names_ = std::move(packed);
}

namespace {

std::vector<std::string_view> listed(PackedNames names) {
    return std::vector<std::string_view>(names.begin(), names.end());
}

}  // namespace

void UserRecord::add_nick(std::string_view name) {
    std::vector<std::string_view> all = listed(nicks());
    all.push_back(name);
    set_nicks(all, main_nick());
}

void UserRecord::set_main_nick(std::string_view name) { set_nicks(listed(nicks()), name); }

void UserRecord::add_disowned(std::string_view name) { PackedNames::append(rare().disowned, name); }

void UserRecord::set_disowned(const std::vector<std::string_view>& names) {
    std::string packed;
    for (std::string_view n : names) PackedNames::append(packed, n);
    if (packed.empty() && !rare_) return;
    rare().disowned = std::move(packed);
    drop_rare_if_empty();
}

void UserRecord::set_ban_data(std::optional<std::string> by, std::optional<std::string> reason) {
    if (!by && !reason && !rare_) return;
    RareParts& parts = rare();
    parts.banned_by = std::move(by);
    parts.ban_reason = std::move(reason);
    drop_rare_if_empty();
}

void UserRecord::set_banned_by(std::optional<std::string> by) {
    set_ban_data(std::move(by), ban_reason());
}

void UserRecord::set_ban_reason(std::optional<std::string> reason) {
    set_ban_data(banned_by(), std::move(reason));
}

}  // namespace channelbot

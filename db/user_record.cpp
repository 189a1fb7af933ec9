/*
 * Keeps all of a user record's names in one compact run of bytes and rebuilds that run on every
 * edit. Each name is stored behind its length. A nick part opens with a byte that says where the
 * main nick is. A record marked rare adds disowned nicks and ban texts after a length-prefixed
 * nick part. An edit reads the current parts through layout(), builds new bytes aside through
 * edited() and encode(), and then own() copies them into a new heap block and frees the old one,
 * so every view taken before the edit is stale.
 */
#include "db/user_record.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <utility>

namespace channelbot {

namespace {

// The array index is the Status value, so the order here must follow the enum from Banned to
// Master.
constexpr std::array<std::string_view, 5> kStatusNames{"Banned", "Guest", "Regular", "Operator",
                                                       "Master"};

}  // namespace

std::string_view status_name(int status) {
    // A value outside 0..4 gives "?" rather than indexing past the five names.
    if (status < Banned || status > Master) return "?";
    return kStatusNames[static_cast<std::size_t>(status)];
}

// ---- packed names ----

std::size_t PackedNames::size() const {
    std::size_t n = 0;
    // No count is stored, so this walks every name; the cost grows with the list.
    for (auto it = begin(); it != end(); ++it) ++n;
    return n;
}

std::string_view PackedNames::operator[](std::size_t i) const {
    auto it = begin();
    while (i-- > 0) ++it;
    return *it;
}

namespace {

void append_size(std::string& out, std::size_t size) {
    // A 64-bit size packed seven bits a byte takes at most ten bytes, which fits here.
    char head[16];
    out.append(head, PackedNames::write_size(head, size));
}

}  // namespace

void PackedNames::append(std::string& packed, std::string_view name) {
    // For example, "bob" appends the byte 3 and then the three letters; a 200-byte name gets the
    // two length bytes 0xC8 and 0x01.
    append_size(packed, name.size());
    packed.append(name);
}

bool holds_nick(PackedNames names, std::string_view name) {
    // The match uses names_equal, not plain ==.
    for (std::string_view n : names) {
        if (names_equal(n, name)) return true;
    }
    return false;
}

std::optional<std::string_view> listed_nick(const UserRecord& record, std::string_view name) {
    for (std::string_view n : record.nicks()) {
        // The result views the record's own bytes, not `name`, so it lasts only until the record's
        // next edit.
        if (names_equal(n, name)) return n;
    }
    return std::nullopt;
}

// ---- the record ----

namespace {

// Reads a size written by append_size from the front of `bytes`, which it
// leaves after it; a damaged size reads as what is left.
std::size_t take_size(std::string_view& bytes) {
    const PackedNames::Size s = PackedNames::read_size(bytes.data(), bytes.data() + bytes.size());
    bytes.remove_prefix(s.head);
    return std::min(s.size, bytes.size());
}

std::string_view take_bytes(std::string_view& bytes, std::size_t size) {
    // substr clamps an oversized request, and only the bytes actually taken are removed, so
    // `bytes` never runs past its end.
    const std::string_view taken = bytes.substr(0, size);
    bytes.remove_prefix(taken.size());
    return taken;
}

// These are the bits of the flag byte after the disowned nicks, saying which ban texts follow.
constexpr unsigned char kHasBannedBy = 1;
constexpr unsigned char kHasBanReason = 2;

}  // namespace

// A million records are a million slots of this size: a pointer to the
// names, their size and flags, the slot id and the three plain fields.
static_assert(sizeof(UserRecord) <= 32);

UserRecord::UserRecord(const UserRecord& other)
    : last_seen(other.last_seen), status(other.status), account(other.account), id_(other.id_) {
    // The copy gets its own heap block, even when `other` lies in a store's arena, and it keeps
    // the rare flag.
    own(other.bytes(), (other.bits_ & kRare) != 0);
}

UserRecord& UserRecord::operator=(const UserRecord& other) {
    if (this != &other) {
        // Copying first means a failed allocation leaves this record unchanged.
        UserRecord copy(other);
        *this = std::move(copy);
    }
    return *this;
}

UserRecord::UserRecord(UserRecord&& other) noexcept
    : last_seen(other.last_seen),
      status(other.status),
      account(other.account),
      names_(std::exchange(other.names_, nullptr)),
      bits_(std::exchange(other.bits_, 0)),
      id_(other.id_) {}

UserRecord& UserRecord::operator=(UserRecord&& other) noexcept {
    if (this != &other) {
        // This record's block is freed before it takes over the one from `other`.
        release_owned();
        last_seen = other.last_seen;
        status = other.status;
        account = other.account;
        names_ = std::exchange(other.names_, nullptr);
        bits_ = std::exchange(other.bits_, 0);
        id_ = other.id_;
    }
    return *this;
}

UserRecord::~UserRecord() { release_owned(); }

void UserRecord::release_owned() noexcept {
    if ((bits_ & kOwned) != 0) {
        // Only a block this record allocated is freed; arena bytes belong to the store. The size
        // passed matches the allocation, because `own` stored it in bits_.
        std::allocator<char>().deallocate(const_cast<char*>(names_), names_bytes());
    }
    names_ = nullptr;
    bits_ = 0;
}

void UserRecord::own(std::string_view names, bool rare) {
    // A record never grows beyond the cap: such a change is left out.
    if (names.size() > kMostNameBytes) return;
    char* copy = nullptr;
    if (!names.empty()) {
        copy = std::allocator<char>().allocate(names.size());
        std::memcpy(copy, names.data(), names.size());
    }
    // Freeing comes after the copy, so a failed allocation keeps the old bytes, and `names` may
    // still view them while it is copied.
    release_owned();
    names_ = copy;
    // The cap keeps the size within the low 30 bits. Empty names get a null pointer and no owned
    // bit.
    bits_ = static_cast<std::uint32_t>(names.size()) | (rare ? kRare : 0) |
            (names.empty() ? 0 : kOwned);
}

UserRecord::Layout UserRecord::rare_layout(std::string_view bytes) {
    std::string_view rest = bytes;
    Layout parts;
    // The order must mirror encode_into: nick part length and bytes, disowned length and bytes,
    // then the flag byte and the texts.
    parts.nick_part = take_bytes(rest, take_size(rest));
    parts.disowned = take_bytes(rest, take_size(rest));
    // Without a flag byte, the record holds no ban data.
    if (rest.empty()) return parts;
    const auto which = static_cast<unsigned char>(rest[0]);
    rest.remove_prefix(1);
    if ((which & kHasBannedBy) != 0) parts.banned_by = take_bytes(rest, take_size(rest));
    if ((which & kHasBanReason) != 0) parts.ban_reason = take_bytes(rest, take_size(rest));
    return parts;
}

std::string_view UserRecord::nicks_of_part(std::string_view part) {
    if (part.empty()) return {};
    const std::string_view rest = part.substr(1);
    if (static_cast<unsigned char>(part[0]) != kMainNickApart) return rest;
    const std::string_view main = *PackedNames(rest).begin();
    // Example: for the part [0xFF,3,b,o,b,2,a,l], rest is [3,b,o,b,2,a,l]. The main nick "bob"
    // ends at offset 4, so the nicks are [2,a,l].
    return rest.substr(static_cast<std::size_t>(main.data() + main.size() - rest.data()));
}

std::string_view UserRecord::main_nick() const { return names().main; }

namespace {

// Where the main nick of `nicks` and `main` is held: the place of the
// first nick spelt as it is, kMainNickApart, or none.
unsigned char main_place(const std::vector<std::string_view>& nicks, std::string_view main,
                         unsigned char none, unsigned char apart) {
    if (main.empty()) return none;
    // The i + 1 < apart test keeps places within 1..254, so a main nick found later in the list is
    // held apart.
    for (std::size_t i = 0; i < nicks.size() && i + 1 < apart; ++i) {
        // A load passes the main nick as a view of the nick itself.
        const bool same =
            nicks[i].data() == main.data() ? nicks[i].size() == main.size() : nicks[i] == main;
        if (same) return static_cast<unsigned char>(i + 1);
    }
    return apart;
}

char* write_packed(char* out, std::string_view name) {
    out = PackedNames::write_size(out, name.size());
    if (!name.empty()) std::memcpy(out, name.data(), name.size());
    return out + name.size();
}

}  // namespace

std::size_t UserRecord::nick_part_bytes(const std::vector<std::string_view>& nicks,
                                        std::string_view main) {
    const unsigned char place = main_place(nicks, main, kNoMainNick, kMainNickApart);
    // With no nicks and no main nick, the nick part is empty and has no place byte.
    if (place == kNoMainNick && nicks.empty()) return 0;
    std::size_t n = 1;
    // Example: nicks {"al","bob"} with main "bob" give place 2 and 1+3+4 = 8 bytes. With main
    // "cy", which is not listed, the count is 1+3+3+4 = 11.
    if (place == kMainNickApart) n += PackedNames::size_bytes(main.size()) + main.size();
    for (std::string_view nick : nicks) n += PackedNames::size_bytes(nick.size()) + nick.size();
    return n;
}

char* UserRecord::write_nick_part(char* out, const std::vector<std::string_view>& nicks,
                                  std::string_view main) {
    const unsigned char place = main_place(nicks, main, kNoMainNick, kMainNickApart);
    if (place == kNoMainNick && nicks.empty()) return out;
    *out++ = static_cast<char>(place);
    if (place == kMainNickApart) out = write_packed(out, main);
    for (std::string_view nick : nicks) out = write_packed(out, nick);
    return out;
}

void UserRecord::pack_nick_part(std::string& out, const std::vector<std::string_view>& nicks,
                                std::string_view main) {
    const std::size_t start = out.size();
    // The buffer is sized first and then written in place, so nick_part_bytes must count exactly
    // what write_nick_part writes.
    out.resize(start + nick_part_bytes(nicks, main));
    write_nick_part(out.data() + start, nicks, main);
}

bool UserRecord::encode_into(std::string& out, std::string_view nick_part,
                             std::string_view disowned, std::optional<std::string_view> by,
                             std::optional<std::string_view> reason) {
    out.clear();
    // The common case: no disowned nicks and no ban data means the bytes are the bare nick part,
    // and the record is not rare.
    if (disowned.empty() && !by && !reason) {
        out.append(nick_part);
        return false;
    }
    append_size(out, nick_part.size());
    out.append(nick_part);
    append_size(out, disowned.size());
    out.append(disowned);
    // An engaged optional sets its flag even when the text is empty, so an empty reason stays
    // distinct from no reason.
    out.push_back(static_cast<char>((by ? kHasBannedBy : 0) | (reason ? kHasBanReason : 0)));
    if (by) PackedNames::append(out, *by);
    if (reason) PackedNames::append(out, *reason);
    return true;
}

UserRecord::Encoded UserRecord::encode(std::string_view nick_part, std::string_view disowned,
                                       std::optional<std::string_view> by,
                                       std::optional<std::string_view> reason) {
    Encoded encoded;
    encoded.rare = encode_into(encoded.bytes, nick_part, disowned, by, reason);
    return encoded;
}

UserRecord::Encoded UserRecord::edited(const NamesEdit& edit) const {
    const Layout parts = layout();
    // Built aside: the parts given may be read from this record itself.
    std::string part;
    if (edit.nicks) {
        // This is only a reserve estimate of one length byte per name; pack_nick_part resizes to
        // the exact count.
        std::size_t bytes = 1 + edit.main.size() + 1;
        for (std::string_view n : *edit.nicks) bytes += n.size() + 1;
        part.reserve(bytes);
        pack_nick_part(part, *edit.nicks, edit.main);
    }
    std::string disowned;
    if (edit.disowned) {
        for (std::string_view n : *edit.disowned) PackedNames::append(disowned, n);
    }
    // Parts the edit leaves unset are views of the current bytes; they stay valid because own()
    // copies the result before freeing them.
    return encode(edit.nicks ? std::string_view(part) : parts.nick_part,
                  edit.disowned ? std::string_view(disowned) : parts.disowned,
                  edit.ban_data ? edit.banned_by : parts.banned_by,
                  edit.ban_data ? edit.ban_reason : parts.ban_reason);
}

UserRecord::Encoded UserRecord::with_nicks(const std::vector<std::string_view>& nicks,
                                           std::string_view main) const {
    NamesEdit edit;
    edit.nicks = &nicks;
    edit.main = main;
    return edited(edit);
}

UserRecord::Encoded UserRecord::with_disowned(const std::vector<std::string_view>& names) const {
    NamesEdit edit;
    edit.disowned = &names;
    return edited(edit);
}

UserRecord::Encoded UserRecord::with_ban_data(std::optional<std::string_view> by,
                                              std::optional<std::string_view> reason) const {
    NamesEdit edit;
    edit.ban_data = true;
    edit.banned_by = by;
    edit.ban_reason = reason;
    return edited(edit);
}

void UserRecord::set_nicks(const std::vector<std::string_view>& nicks, std::string_view main) {
    const Encoded e = with_nicks(nicks, main);
    own(e.bytes, e.rare);
}

void UserRecord::add_nick(std::string_view name) {
    // These views point into the current block. They stay readable because set_nicks encodes aside
    // before own() frees that block.
    std::vector<std::string_view> all = nicks().listed();
    all.push_back(name);
    // The main nick is kept. If it is no longer spelt as a listed nick, it is held apart.
    set_nicks(all, main_nick());
}

// The nick list is kept as it is; a main nick not found among the nicks is packed apart.
void UserRecord::set_main_nick(std::string_view name) { set_nicks(nicks().listed(), name); }

void UserRecord::add_disowned(std::string_view name) {
    std::vector<std::string_view> all = disowned().listed();
    all.push_back(name);
    set_disowned(all);
}

void UserRecord::set_disowned(const std::vector<std::string_view>& names) {
    const Encoded e = with_disowned(names);
    own(e.bytes, e.rare);
}

void UserRecord::set_ban_data(std::optional<std::string_view> by,
                              std::optional<std::string_view> reason) {
    const Encoded e = with_ban_data(by, reason);
    own(e.bytes, e.rare);
}

void UserRecord::set_banned_by(std::optional<std::string_view> by) {
    // The current reason is a view of the old bytes, which live until own() replaces them.
    set_ban_data(by, ban_reason());
}

void UserRecord::set_ban_reason(std::optional<std::string_view> reason) {
    set_ban_data(banned_by(), reason);
}

}  // namespace channelbot

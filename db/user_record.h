#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/names.h"
#include "platform/clock.h"

namespace channelbot {

// Status levels: every permission test compares these numbers.
enum Status : int { Banned = 0, Guest = 1, Regular = 2, Operator = 3, Master = 4 };
inline constexpr std::string_view kStatusLetters = "BGROM";
inline constexpr std::size_t kStatusCount = kStatusLetters.size();
// "Banned", "Guest", "Regular", "Operator", "Master"; "?" out of range.
std::string_view status_name(int status);
// Inline: a save asks it once for every record.
inline char status_letter(int status) {
    if (status < Banned || status > Master) return '?';
    return kStatusLetters[static_cast<std::size_t>(status)];
}

// Names packed one after another in one string, each behind its length
// (seven bits a byte, low bits first): all of a record's names lie in one
// run of bytes.
class PackedNames {
  public:
    // A length as packed before a name, read at `at` (never at `end` or
    // beyond): its value and the bytes it takes.
    struct Size {
        std::size_t size = 0;
        std::size_t head = 0;
    };
    static Size read_size(const char* at, const char* end) {
        Size s;
        for (unsigned shift = 0; at + s.head < end && shift < 64; shift += 7) {
            const auto byte = static_cast<unsigned char>(at[s.head++]);
            s.size |= static_cast<std::size_t>(byte & 0x7F) << shift;
            if ((byte & 0x80) == 0) break;
        }
        return s;
    }
    // Writes `size` as packed at `out`; returns the end.
    static char* write_size(char* out, std::size_t size) {
        while (size >= 0x80) {
            *out++ = static_cast<char>((size & 0x7F) | 0x80);
            size >>= 7;
        }
        *out++ = static_cast<char>(size);
        return out;
    }
    // Bytes the packed `size` takes.
    static std::size_t size_bytes(std::size_t size) {
        std::size_t n = 1;
        for (; size >= 0x80; size >>= 7) ++n;
        return n;
    }

    class Iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = const std::string_view*;
        using reference = std::string_view;

        Iterator() = default;
        std::string_view operator*() const { return std::string_view(at_ + head_, size_); }
        Iterator& operator++() {
            at_ += head_ + size_;
            read();
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const Iterator& a, const Iterator& b) { return a.at_ == b.at_; }

      private:
        friend class PackedNames;
        Iterator(const char* at, const char* end) : at_(at), end_(end) { read(); }
        // Inline: a save reads every name of every record through here.
        void read() {
            const Size s = read_size(at_, end_);
            head_ = s.head;
            size_ = s.size;
        }
        const char* at_ = nullptr;
        const char* end_ = nullptr;
        std::size_t head_ = 0;
        std::size_t size_ = 0;
    };

    PackedNames() = default;
    explicit PackedNames(std::string_view packed) : bytes_(packed) {}

    Iterator begin() const { return Iterator(bytes_.data(), bytes_.data() + bytes_.size()); }
    Iterator end() const {
        const char* last = bytes_.data() + bytes_.size();
        return Iterator(last, last);
    }
    bool empty() const { return bytes_.empty(); }
    std::size_t size() const;
    std::string_view front() const { return *begin(); }
    // Every name, front first, for an edit that rebuilds the list.
    std::vector<std::string_view> listed() const { return {begin(), end()}; }
    // The i-th name: a walk from the front.
    std::string_view operator[](std::size_t i) const;
    std::string_view bytes() const { return bytes_; }

    // Appends `name`, packed, to `packed`.
    static void append(std::string& packed, std::string_view name);

  private:
    std::string_view bytes_;
};

// One user as the bot knows them: plain data. A record held by a
// UserDatabase is read through const references and changes only through
// the database's named edits; the building operations below serve a record
// that is being put together before it is stored (a load, a test).
//
// Every name of the record (nicks, main nick, disowned nicks, ban data) is
// one run of bytes: the record's own heap block while it is built, the
// store's arena once it is stored. A view of a name (nicks(), main_nick(),
// banned_by(), ...) is valid until the next edit of the record or of the
// store holding it, whichever comes first; never keep one across an edit.
class UserRecord {
  public:
    Ticks last_seen = 0;
    int status = Guest;
    std::int32_t account = 0;  // 0: none known yet

    UserRecord() = default;
    UserRecord(const UserRecord& other);
    UserRecord& operator=(const UserRecord& other);
    UserRecord(UserRecord&& other) noexcept;
    UserRecord& operator=(UserRecord&& other) noexcept;
    ~UserRecord();

    // Front: the nick used most recently.
    PackedNames nicks() const { return PackedNames(nick_bytes()); }
    // Empty only while the record has no nicks (or a file gave it none).
    std::string_view main_nick() const;
    bool has_main_nick() const {
        const std::string_view part = nick_part();
        return !part.empty() && static_cast<unsigned char>(part[0]) != kNoMainNick;
    }
    // Front: disowned most recently.
    PackedNames disowned() const { return PackedNames(layout().disowned); }
    std::optional<std::string_view> banned_by() const { return layout().banned_by; }
    std::optional<std::string_view> ban_reason() const { return layout().ban_reason; }
    // Where the names lie, for a walk that asks the memory ahead.
    const void* names_address() const { return names_; }
    // Every name of the record read in one pass (a save asks for all).
    struct Names {
        PackedNames nicks;
        std::string_view main;
        PackedNames disowned;
        std::optional<std::string_view> banned_by;
        std::optional<std::string_view> ban_reason;
    };
    // Inline: a save asks it for every record.
    Names names() const {
        const Layout parts = layout();
        Names names{{}, {}, PackedNames(parts.disowned), parts.banned_by, parts.ban_reason};
        const std::string_view part = parts.nick_part;
        if (part.empty()) return names;
        const auto place = static_cast<unsigned char>(part[0]);
        const std::string_view rest = part.substr(1);
        if (place == kMainNickApart) {
            names.main = *PackedNames(rest).begin();
            names.nicks = PackedNames(rest.substr(
                static_cast<std::size_t>(names.main.data() + names.main.size() - rest.data())));
            return names;
        }
        names.nicks = PackedNames(rest);
        if (place == kNoMainNick) return names;
        auto it = names.nicks.begin();
        for (unsigned i = 1; i < place; ++i) ++it;
        names.main = *it;
        return names;
    }
    // Bytes of every name of the record with their lengths: no name is
    // longer, and no two names together are longer than it.
    std::size_t names_bytes() const { return bits_ & kSizeMask; }

    // Building: a nick at the back, the main nick (which should be one of
    // the nicks), a disowned nick at the back, the ban data.
    void add_nick(std::string_view name);
    void set_main_nick(std::string_view name);
    void add_disowned(std::string_view name);
    void set_ban_data(std::optional<std::string_view> by, std::optional<std::string_view> reason);
    void set_banned_by(std::optional<std::string_view> by);
    void set_ban_reason(std::optional<std::string_view> reason);

    // The whole nick list at once, with `main` (copied first, so that either
    // may be read from this record).
    void set_nicks(const std::vector<std::string_view>& nicks, std::string_view main);
    void set_disowned(const std::vector<std::string_view>& names);

    // The most bytes the names of one record may take: a file line holding
    // more (only a damaged or hostile file) keeps what fits.
    static constexpr std::size_t kMostNameBytes = (std::size_t{1} << 30) - 1;

  private:
    friend class UserDatabase;

    // The nick part starts with a byte that says where the main nick is:
    // none, the nick at a place (most records: it is spelt as one of them),
    // or packed right after this byte. Then the nicks, packed.
    static constexpr unsigned char kNoMainNick = 0;
    static constexpr unsigned char kMainNickApart = 0xFF;
    // bits_: the size of the names, whether the record has rare parts, and
    // whether it owns its bytes (a record being built) or they lie in the
    // arena of the store holding it.
    static constexpr std::uint32_t kSizeMask = (1u << 30) - 1;
    static constexpr std::uint32_t kRare = 1u << 30;
    static constexpr std::uint32_t kOwned = 1u << 31;
    static_assert(kMostNameBytes == kSizeMask);

    // What most records never hold (disowned nicks, ban data) follows the
    // nick part only in a record marked kRare: the nick part's length, the
    // nick part, the disowned nicks' length, the disowned nicks (packed),
    // a byte of which ban texts follow, and those texts (packed).
    struct Layout {
        std::string_view nick_part;
        std::string_view disowned;  // packed
        std::optional<std::string_view> banned_by;
        std::optional<std::string_view> ban_reason;
    };
    Layout layout() const { return layout_of(bytes(), (bits_ & kRare) != 0); }
    // The parts of a record's names `bytes`, as stored or as encoded for an edit.
    static Layout layout_of(std::string_view bytes, bool rare) {
        if (!rare) return Layout{bytes, {}, std::nullopt, std::nullopt};
        return rare_layout(bytes);
    }
    static Layout rare_layout(std::string_view bytes);
    std::string_view bytes() const { return std::string_view(names_, names_bytes()); }
    std::string_view nick_part() const {
        return (bits_ & kRare) != 0 ? layout().nick_part : bytes();
    }
    std::string_view nick_bytes() const { return nicks_of_part(nick_part()); }
    // The packed nicks of a nick part: what follows the main nick's place
    // (and the main nick, when it is held apart).
    static std::string_view nicks_of_part(std::string_view part);

    // A record's names as built for a change: the bytes and whether they
    // hold rare parts.
    struct Encoded {
        std::string bytes;
        bool rare = false;
    };
    // The nick part of `nicks` with `main` appended to `out`.
    static void pack_nick_part(std::string& out, const std::vector<std::string_view>& nicks,
                               std::string_view main);
    // The same in two steps, for a writer that makes room first: the bytes
    // it takes, then the bytes written at `out`; returns their end.
    static std::size_t nick_part_bytes(const std::vector<std::string_view>& nicks,
                                       std::string_view main);
    static char* write_nick_part(char* out, const std::vector<std::string_view>& nicks,
                                 std::string_view main);
    // The names of a record made of `nick_part`, the packed `disowned` and
    // the ban texts, written over `out`; whether they hold rare parts.
    static bool encode_into(std::string& out, std::string_view nick_part, std::string_view disowned,
                            std::optional<std::string_view> by,
                            std::optional<std::string_view> reason);
    static Encoded encode(std::string_view nick_part, std::string_view disowned,
                          std::optional<std::string_view> by,
                          std::optional<std::string_view> reason);
    // The names of this record with the parts an edit gives replaced; a
    // part it leaves unset stays as it is. The parts given may be read from
    // this record itself: the result is built aside.
    struct NamesEdit {
        // The nicks, front first, with `main`; null: as they are.
        const std::vector<std::string_view>* nicks = nullptr;
        std::string_view main;
        // The disowned nicks, front first; null: as they are.
        const std::vector<std::string_view>* disowned = nullptr;
        // Whether the ban data becomes `banned_by` and `ban_reason`.
        bool ban_data = false;
        std::optional<std::string_view> banned_by;
        std::optional<std::string_view> ban_reason;
    };
    Encoded edited(const NamesEdit& edit) const;
    Encoded with_nicks(const std::vector<std::string_view>& nicks, std::string_view main) const;
    Encoded with_disowned(const std::vector<std::string_view>& names) const;
    Encoded with_ban_data(std::optional<std::string_view> by,
                          std::optional<std::string_view> reason) const;
    // The record owns a copy of `names`.
    void own(std::string_view names, bool rare);
    void release_owned() noexcept;

    const char* names_ = nullptr;
    std::uint32_t bits_ = 0;
    // The record's place in the database holding it; a copy carries it
    // along, but the database also checks the address.
    std::uint32_t id_ = 0xFFFFFFFFu;
};

// The nick of `record` equal to `name` (names_equal), as stored; empty
// when it lists none.
std::optional<std::string_view> listed_nick(const UserRecord& record, std::string_view name);
bool holds_nick(PackedNames names, std::string_view name);

}  // namespace channelbot

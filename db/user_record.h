#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/names.h"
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
// (seven bits a byte, low bits first): a record's nicks cost one allocation,
// or none while they fit the string itself.
class PackedNames {
  public:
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
        void read();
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
    // The i-th name: a walk from the front.
    std::string_view operator[](std::size_t i) const;
    std::string_view bytes() const { return bytes_; }

    // Appends `name`, packed, to `packed`.
    static void append(std::string& packed, std::string_view name);

  private:
    std::string_view bytes_;
};

// One user as the bot knows them: plain data. A record held by a
// UserDatabase is read through const references and changed only through
// the database's named edits; the building operations below serve a record
// that is being put together before it is stored (a load, a test).
class UserRecord {
  public:
    int status = Guest;
    Ticks last_seen = 0;
    std::int32_t account = 0;  // 0: none known yet

    UserRecord() = default;
    UserRecord(const UserRecord& other);
    UserRecord& operator=(const UserRecord& other);
    UserRecord(UserRecord&& other) noexcept = default;
    UserRecord& operator=(UserRecord&& other) noexcept = default;
    ~UserRecord() = default;

    // Front: the nick used most recently.
    PackedNames nicks() const { return PackedNames(nick_bytes()); }
    // Empty only while the record has no nicks (or a file gave it none).
    std::string_view main_nick() const;
    bool has_main_nick() const { return !names_.empty() && names_[0] != kNoMainNick; }
    // Front: disowned most recently.
    PackedNames disowned() const;
    const std::optional<std::string>& banned_by() const;
    const std::optional<std::string>& ban_reason() const;
    // Where the names lie, for a walk that asks the memory ahead.
    const void* names_address() const { return names_.data(); }
    // The nicks and the main nick read in one pass (a save asks for both).
    struct Names {
        PackedNames nicks;
        std::string_view main;
    };
    Names names() const;
    // Bytes of the packed nicks and main nick: no name is longer.
    std::size_t names_bytes() const { return names_.size(); }

    // Building: a nick at the back, the main nick (which should be one of
    // the nicks), a disowned nick at the back, the ban data.
    void add_nick(std::string_view name);
    void set_main_nick(std::string_view name);
    void add_disowned(std::string_view name);
    void set_ban_data(std::optional<std::string> by, std::optional<std::string> reason);
    void set_banned_by(std::optional<std::string> by);
    void set_ban_reason(std::optional<std::string> reason);

    // The whole nick list at once, with `main` (copied first, so that either
    // may be read from this record).
    void set_nicks(const std::vector<std::string_view>& nicks, std::string_view main);
    void set_disowned(const std::vector<std::string_view>& names);

  private:
    friend class UserDatabase;

    // The first byte of `names_` says where the main nick is: none, the
    // nick at a place (most records: it is spelt as one of them), or
    // packed right after this byte.
    static constexpr unsigned char kNoMainNick = 0;
    static constexpr unsigned char kMainNickApart = 0xFF;
    std::string_view nick_bytes() const;

    // What most records never hold, behind one pointer.
    struct RareParts {
        std::string disowned;  // packed
        std::optional<std::string> banned_by;
        std::optional<std::string> ban_reason;
        bool empty() const { return disowned.empty() && !banned_by && !ban_reason; }
    };
    RareParts& rare();
    void drop_rare_if_empty();

    std::string names_;  // empty: no main nick and no nicks
    std::unique_ptr<RareParts> rare_;
    // The record's place in the database holding it; a copy carries it
    // along, but the database also checks the address.
    std::uint32_t id_ = 0xFFFFFFFFu;
};

// The nick of `record` equal to `name` (names_equal), as stored; empty
// when it lists none.
std::optional<std::string_view> listed_nick(const UserRecord& record, std::string_view name);
bool holds_nick(PackedNames names, std::string_view name);

}  // namespace channelbot

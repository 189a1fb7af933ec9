#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "db/user_database.h"

namespace channelbot {

inline constexpr const char* kDatabaseFile = "database.txt";
inline constexpr const char* kDatabaseTempFile = "databasetmp.txt";

// The file marks a token by its first character: "#" account, "*" main nick,
// "/" disowned nick, "&" ban mark. A name that begins with one of them can be
// stored only as a main nick (written with its "*"); as a plain nick it would
// change meaning when the file is read back.
bool begins_with_record_marker(std::string_view name);

// A line that could not be read as a record.
struct SkippedLine {
    std::size_t line_number = 0;  // 1-based
    // Why, in a few plain words ("no time stamp in brackets"): one of the
    // readers' fixed texts.
    std::string_view reason;
};

// A line whose status letter is none of "BGROM": it loads as Banned, as it
// always has, though that is probably not what was meant.
struct OddStatusLine {
    std::size_t line_number = 0;  // 1-based
    char letter = 0;
};
// "database.txt:7: status letter 'o' is read as Banned", a byte that is no
// printable character shown as \xNN: --check and a load say it alike.
std::string describe_odd_status(std::string_view file_name, const OddStatusLine& line);

// Saves write the file in pieces of about this size.
inline constexpr std::size_t kDatabaseWriteChunkBytes = 256 * 1024;

// One record per line, most recently seen first.
std::string format_database(const UserDatabase& db);
void append_record_line(std::string& out, const UserRecord& record);
// The same text, handed to `write` in pieces; stops at the first piece that
// `write` refuses and returns false.
bool write_database(const UserDatabase& db, const std::function<bool(std::string_view)>& write);

// Appends the records of `text` to `db` in file order; damaged lines are
// skipped and reported, never turned into records. Lines read as Banned for
// an unknown status letter are listed in `odd_status` when it is given.
std::vector<SkippedLine> parse_database(std::string_view text, UserDatabase& db,
                                        std::vector<OddStatusLine>* odd_status = nullptr);

}  // namespace channelbot

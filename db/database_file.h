#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/user_record.h"

namespace channelbot {

inline constexpr const char* kDatabaseFile = "database.txt";
inline constexpr const char* kDatabaseTempFile = "databasetmp.txt";

// A line that could not be read as a record.
struct SkippedLine {
    std::size_t line_number = 0;  // 1-based
};

// One record per line, most recently seen first.
std::string format_database(const UserDatabase& db);
void append_record_line(std::string& out, const UserRecord& record);

// Appends the records of `text` to `db` in file order; damaged lines are
// skipped and reported, never turned into records.
std::vector<SkippedLine> parse_database(std::string_view text, UserDatabase& db);

}  // namespace channelbot

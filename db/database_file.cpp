#include "db/database_file.h"

namespace channelbot {

std::string format_database(const UserDatabase&) { return {}; }
void append_record_line(std::string&, const UserRecord&) {}
std::vector<SkippedLine> parse_database(std::string_view, UserDatabase&) { return {}; }

}  // namespace channelbot

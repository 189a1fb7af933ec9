// The example lines the manual page gives for database.txt and mail.txt are
// lines the bot reads as it says: a reader who copies them gets records and
// botmail, not damaged lines.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "config/config_check.h"
#include "db/database_file.h"
#include "db/mail_store.h"
#include "support/fakes.h"

namespace channelbot {
namespace {

using testing::MemoryFileSystem;

std::string manual_page() {
    std::ifstream in(std::string(FIXTURES_DIR) + "/../../docs/channelbot.1", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The lines of the page's examples (four blanks of indent in the source)
// that `is_data_line` takes for a line of the data file.
std::string example_lines(const std::string& page, bool (*is_data_line)(const std::string&)) {
    std::istringstream lines(page);
    std::string out;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("    ", 0) != 0) continue;
        line.erase(0, 4);
        if (is_data_line(line)) out += line + "\n";
    }
    return out;
}

bool is_record_line(const std::string& line) {
    return line.size() > 3 && std::string("BGROM").find(line[0]) != std::string::npos &&
           line.compare(1, 3, " [0") == 0;
}

bool is_mail_line(const std::string& line) { return line.rfind("[0", 0) == 0; }

TEST(ManualPageExamples, DataLinesLoadAsRecordsAndBotmail) {
    const std::string page = manual_page();
    ASSERT_FALSE(page.empty());

    const std::string database = example_lines(page, is_record_line);
    UserDatabase db;
    EXPECT_TRUE(parse_database(database, db).empty()) << database;
    EXPECT_EQ(db.size(), 3u) << database;

    const std::string mail = example_lines(page, is_mail_line);
    MailQueue queue;
    EXPECT_TRUE(parse_mail(mail, queue).empty()) << mail;
    ASSERT_EQ(queue.size(), 1u) << mail;
    EXPECT_EQ(queue.front().sender, "Zed");
    EXPECT_EQ(queue.front().recipient, "newbie");
    EXPECT_EQ(queue.front().text, "welcome, read the channel rules");

    // As --check sees a folder holding them.
    MemoryFileSystem files;
    files.files["config.txt"] = "SERVER s\nNAME Bot\nPASS pw\nCHAN Lobby\nOWNER Zed\n";
    files.files["database.txt"] = database;
    files.files["mail.txt"] = mail;
    const CheckReport report = check_files(files);
    EXPECT_TRUE(report.problems.empty()) << report.problems.front();
}

}  // namespace
}  // namespace channelbot

// The real binary among hostile files: started under a file size limit below
// its database's size it refuses the saves and goes on, and links planted
// where it writes its data files leave what they point at untouched.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "e2e/e2e_support.h"

namespace channelbot::e2e {
namespace {

using ::testing::HasSubstr;

constexpr std::string_view kConfig = "NAME Bot\nPASS pw\nCHAN Lobby\nOWNER Zed\n";

// Alice joins and speaks; the bot must still be there to ask about her and
// answer.
const std::string kAliceJoinsAndMails = login_script({.away_awaited = false}) +
                                        "send 1002 JOIN alice 0000 [STAR]\n"
                                        "expect/20 /whois alice\n"
                                        "send 1005 TALK alice 0000 \"!mail Zed see you at 8\"\n"
                                        "expect/20 *Botmail queued for delivery\n"
                                        "end\n";

TEST(FileSafetyE2e, AFileSizeLimitBelowTheDatabaseRefusesTheSavesAndTheBotGoesOn) {
    std::string database = "M [01BEBB4A EA8C7480] *Zed\nR [01BEBB4A EA8C7480] *alice\n";
    for (int i = 0; i < 600; ++i) {
        database += "G [01BEBBC6 89A28200] *guest" + std::to_string(i) + "\n";
    }
    constexpr std::uint64_t kLimit = 8192;
    ASSERT_GT(database.size(), 2 * kLimit);

    E2eOptions options{std::string(kAliceJoinsAndMails), std::string(kConfig)};
    options.files = {{"database.txt", database}};
    options.bot_file_size_limit = kLimit;
    options.faketime_rate = "x10";
    E2eRun run(options);
    ASSERT_TRUE(run.start());
    // The start-up save and the save after the join are both refused.
    ASSERT_TRUE(run.chatsim_passed(40));
    EXPECT_TRUE(run.bot_running()) << run.console();
    run.stop_bot();

    EXPECT_EQ(run.read_file("database.txt"), database);
    EXPECT_FALSE(run.file_exists("databasetmp.txt"));
    EXPECT_THAT(run.console(), HasSubstr("Couldn't write database file!!\n"));
    // The small mail file is under the limit and saved as ever.
    EXPECT_THAT(run.read_file("mail.txt"), HasSubstr(" alice Zed see you at 8\n"));
}

TEST(FileSafetyE2e, LinksPlantedForTheDataFilesLeaveTheirTargetsUntouched) {
    const std::string database = "M [01BEBB4A EA8C7480] *Zed\nR [01BEBB4A EA8C7480] *alice\n";
    E2eOptions options{std::string(kAliceJoinsAndMails), std::string(kConfig)};
    options.faketime_rate = "x10";
    E2eRun run(options);
    const std::filesystem::path dir = run.dir();
    ASSERT_FALSE(dir.empty());
    ASSERT_TRUE(std::filesystem::create_directory(dir / "elsewhere"));
    const std::filesystem::path precious = dir / "elsewhere/precious.txt";
    std::ofstream(precious, std::ios::binary) << "not the bot's\n";
    ASSERT_EQ(::chmod(precious.c_str(), 0604), 0);
    std::ofstream(dir / "elsewhere/database-home.txt", std::ios::binary) << database;
    std::filesystem::create_symlink(precious, dir / "databasetmp.txt");
    std::filesystem::create_symlink(precious, dir / "mailtmp.txt");
    // The database itself a link: read through it, then replaced by a file.
    std::filesystem::create_symlink(dir / "elsewhere/database-home.txt", dir / "database.txt");
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(run.chatsim_passed(40));
    run.stop_bot();

    EXPECT_EQ(run.read_file("elsewhere/precious.txt"), "not the bot's\n");
    struct stat st {};
    ASSERT_EQ(::stat(precious.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_EQ(run.read_file("elsewhere/database-home.txt"), database);

    EXPECT_FALSE(std::filesystem::is_symlink(dir / "database.txt"));
    EXPECT_THAT(run.read_file("database.txt"), HasSubstr(" *alice\n"));
    EXPECT_THAT(run.read_file("mail.txt"), HasSubstr(" alice Zed see you at 8\n"));
    EXPECT_FALSE(std::filesystem::exists(dir / "databasetmp.txt"));
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "mailtmp.txt"));
    EXPECT_THAT(run.console(), ::testing::Not(HasSubstr("Couldn't")));
}

}  // namespace
}  // namespace channelbot::e2e

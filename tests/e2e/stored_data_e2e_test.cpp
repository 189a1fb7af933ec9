// The real binary keeps what is stored: an unreadable mail.txt ends the
// start-up before any connection, and a second bot in the same folder is
// refused while the first runs on.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "e2e/e2e_support.h"

namespace channelbot::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr std::string_view kDatabase = "M [01BEBB4A EA8C7480] *Zed\nR [01BEBB4A EA8C7480] *alice\n";
constexpr std::string_view kMail = "[01BEBBC6 89A28200] Zed alice read the rules\n";

std::string read_path(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(StoredDataE2e, AnUnreadableMailFileEndsTheStartUpAndIsLeftAsItWas) {
    ScratchDir dir;
    ASSERT_TRUE(dir.write("config.txt",
                          "SERVER 127.0.0.1\nPORT 9\nNAME Bot\nPASS pw\nCHAN Lobby\nOWNER Zed\n"));
    ASSERT_TRUE(dir.write("database.txt", kDatabase));
    const std::filesystem::path mail = dir.path() / "mail.txt";
    // Root reads any file whatever its mode; a folder in its place cannot
    // be read by anyone.
    const bool as_root = ::geteuid() == 0;
    if (as_root) {
        ASSERT_TRUE(std::filesystem::create_directory(mail));
    } else {
        ASSERT_TRUE(dir.write("mail.txt", kMail));
        ASSERT_EQ(::chmod(mail.c_str(), 0), 0);
    }

    OneShotResult r = run_bot_once(dir, {}, 20);
    ASSERT_TRUE(r.status.has_value()) << r.output;
    EXPECT_TRUE(r.status->exited);
    EXPECT_EQ(r.status->code, 255) << r.output;
    // A folder is refused for what it is, a file without rights for that.
    EXPECT_THAT(r.output, HasSubstr(as_root ? "mail.txt is not a regular file; stopping so that it "
                                              "is not overwritten\n"
                                            : "mail.txt exists but cannot be read; stopping so "
                                              "that it is not overwritten\n"));
    EXPECT_THAT(r.output, Not(HasSubstr("Connecting to")));
    EXPECT_EQ(dir.read("database.txt"), kDatabase);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "mailtmp.txt"));
    if (as_root) {
        EXPECT_TRUE(std::filesystem::is_directory(mail));
    } else {
        ASSERT_EQ(::chmod(mail.c_str(), 0600), 0);
        EXPECT_EQ(dir.read("mail.txt"), kMail);
    }
}

TEST(StoredDataE2e, ASecondBotInTheSameFolderIsRefusedWhileTheFirstRunsOn) {
    E2eOptions options{login_script({.named = false}) + "pause 8000\nend\n",
                       "NAME Bot\nPASS pw\nCHAN Lobby\nOWNER Zed\n"};
    options.files = {{"database.txt", std::string(kDatabase)}};
    E2eRun run(options);
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(run.wait_for_console("Connecting to", 20)) << run.console();
    const std::string database = run.read_file("database.txt");

    ChildProcess second;
    ChildProcess::Spec spec;
    spec.argv = {CHANNELBOT_BINARY};
    spec.cwd = run.dir();
    spec.output = run.dir() / "second.txt";
    std::string error;
    ASSERT_TRUE(second.start(spec, error)) << error;
    std::optional<ExitStatus> status = second.wait_for(std::chrono::seconds(20));
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->exited) << status->describe();
    EXPECT_EQ(status->code, 3);
    EXPECT_EQ(read_path(run.dir() / "second.txt"),
              "Another channelbot is already running in this folder; stopping\n");
    EXPECT_TRUE(run.bot_running());
    EXPECT_EQ(run.read_file("database.txt"), database);

    // Killed, the first leaves no lock behind: a restart gets going.
    run.stop_bot();
    ChildProcess restarted;
    spec.output = run.dir() / "restarted.txt";
    ASSERT_TRUE(restarted.start(spec, error)) << error;
    bool connecting = false;
    for (int i = 0; i < 200 && !connecting; ++i) {
        connecting = read_path(spec.output).find("Connecting to") != std::string::npos;
        if (!connecting) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(connecting) << read_path(spec.output);
    restarted.kill_now();
}

}  // namespace
}  // namespace channelbot::e2e

namespace channelbot::e2e {
namespace {

// A hand edit made while the bot runs, then "!reload" said in the channel:
// the edit is in force, and the shutdown's save writes it back.
TEST(StoredDataE2e, ASpokenReloadPicksUpAHandEdit) {
    E2eOptions options("", "NAME Bot\nPASS pw\nCHAN Lobby\nOWNER alice\n");
    options.files = {{"database.txt", "M [01BEBB4A EA8C7480] #1 *alice\n"}};
    options.interactive = true;
    options.faketime_rate = "x10";
    E2eRun run(options);
    ASSERT_TRUE(run.start());
    // The talk line's save comes after its console line; the answer to the
    // whisper that follows it shows that the save is done before the edit.
    ASSERT_TRUE(
        run.type_to_chatsim("join alice STAR account=1\nsay alice hello\nwhisper alice who\n"));
    ASSERT_TRUE(run.wait_for_console("I see:", 20)) << run.console();

    const std::string edited = "M [01BEBB4A EA8C7480] #1 *alice\nR [01BEBB4A EA8C7480] *newbie\n";
    {
        std::ofstream out(run.dir() / "database.txt.edit", std::ios::binary);
        out << edited;
    }
    // Replaced in one step, as an editor that writes a new file would.
    std::filesystem::rename(run.dir() / "database.txt.edit", run.dir() / "database.txt");

    ASSERT_TRUE(run.type_to_chatsim("say alice !reload\n"));
    ASSERT_TRUE(run.wait_for_console("Database loaded from disk", 20)) << run.console();
    EXPECT_EQ(run.read_file("database.txt"), edited);

    ASSERT_TRUE(run.type_to_chatsim("whisper alice shutdown\n"));
    auto status = run.wait_bot(15);
    ASSERT_TRUE(status.has_value()) << run.chatsim_output();
    EXPECT_EQ(status->describe(), "exit code 0");
    run.close_chatsim_input();
    EXPECT_EQ(mask_times(run.read_file("database.txt")), "M [T] #1 *alice\nR [T] *newbie\n");
}

}  // namespace
}  // namespace channelbot::e2e

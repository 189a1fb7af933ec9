// The log file of the real bot on a disk that runs full and then has room
// again: lines are lost, none is glued to another, and the log says how many
// it missed. Needs a tiny tmpfs of its own, so it runs where the test may
// mount one (as root) and is skipped elsewhere.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace channelbot::e2e {
namespace {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(LogFileE2e, ADiskThatRunsFullCostsLinesButNeverTheLogsForm) {
    std::string script = login_script();
    constexpr int kTalkLines = 150;
    for (int i = 0; i < kTalkLines; ++i) {
        script += "send 1005 TALK carol 0000 \"line " + std::to_string(i) +
                  " of the talk that fills the disk\"\n";
    }
    script +=
        "pause 6000\n"
        "send 1005 TALK carol 0000 \"after the disk has room again\"\n"
        "pause 500\n"
        "end\n";
    E2eOptions options(script, "NAME Bot\nPASS pw\nCHAN Lobby\nLOGFILE small/bot.log\n");
    E2eRun run(options);
    const std::filesystem::path small = run.dir() / "small";
    ASSERT_TRUE(std::filesystem::create_directory(small));
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here";
    }
    struct Unmount {
        std::filesystem::path path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{small};
    // All but one block taken: the log's first block is all it gets.
    {
        std::ofstream filler(small / "filler", std::ios::binary);
        const std::string block(4096, 'f');
        for (int i = 0; i < 15; ++i) filler.write(block.data(), block.size());
    }

    ASSERT_TRUE(run.start());
    ASSERT_TRUE(run.wait_for_console("Couldn't write log file small/bot.log", 20)) << run.console();
    // Room again only once the whole talk has met the full disk, however
    // slowly a sanitizer build reads it.
    ASSERT_TRUE(run.wait_for_console(
        "line " + std::to_string(kTalkLines - 1) + " of the talk that fills the disk", 20))
        << run.console();
    std::filesystem::remove(small / "filler");
    ASSERT_TRUE(run.chatsim_passed(40));
    ASSERT_TRUE(run.wait_for_console("after the disk has room again", 5)) << run.console();
    run.stop_bot();

    const std::optional<std::string> log = without_log_times(run.read_file("small/bot.log"));
    ASSERT_TRUE(log.has_value()) << "a line without its date:\n" << run.read_file("small/bot.log");
    const std::vector<std::string> logged = lines_of(*log);
    // The console (no terminal here) shows every line as the log would;
    // the note that the log cannot be written is the console's alone.
    std::vector<std::string> shown;
    for (const std::string& line : lines_of(run.console())) {
        if (line.rfind("Couldn't write log file", 0) != 0) shown.push_back(line);
    }

    static const std::regex missed("The log missed ([0-9,]+) lines? while the disk was full");
    std::size_t notice = 0;
    std::smatch m;
    while (notice < logged.size() && !std::regex_match(logged[notice], m, missed)) ++notice;
    ASSERT_LT(notice, logged.size()) << *log;
    const std::size_t count = std::stoul(std::regex_replace(m[1].str(), std::regex(","), ""));
    ASSERT_GE(notice, 1u);
    ASSERT_LT(notice + 1, logged.size());
    EXPECT_EQ(logged[notice + 1], "carol says 'after the disk has room again'");

    // Before the count: the console's lines, the last one perhaps cut short
    // (a cut line counts as missed); after it, the console's lines again,
    // from the first one the disk took.
    const std::size_t last = notice - 1;
    for (std::size_t i = 0; i < last; ++i) ASSERT_EQ(logged[i], shown.at(i)) << i;
    const bool cut = logged[last] != shown.at(last);
    EXPECT_EQ(shown.at(last).rfind(logged[last], 0), 0u) << "not a start: " << logged[last];
    const std::size_t first_missed = cut ? last : last + 1;
    ASSERT_LT(first_missed + count, shown.size());
    EXPECT_EQ(shown[first_missed + count], logged[notice + 1])
        << count << " lines counted as missed";
    EXPECT_GE(count, 10u);
}

}  // namespace
}  // namespace channelbot::e2e

// The page as a browser shows it: the real `channelbot --page` writes it from
// a folder of stored files, headless Chromium renders it, and the DOM it
// builds holds the figures and a hostile name as plain text, never markup.
// Skipped, saying why, where no Chromium is installed.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace channelbot::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The browser, where one is installed: the headless shell first.
std::optional<std::string> find_chromium() {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (const char* name : {"chromium-headless-shell", "chromium"}) {
        std::size_t begin = 0;
        while (begin <= dirs.size()) {
            const std::size_t end = std::min(dirs.find(':', begin), dirs.size());
            const std::filesystem::path candidate =
                std::filesystem::path(dirs.substr(begin, end - begin)) / name;
            if (!candidate.parent_path().empty() && ::access(candidate.c_str(), X_OK) == 0) {
                return candidate.string();
            }
            begin = end + 1;
        }
    }
    return std::nullopt;
}

// A month's end in a channel: a ban of a hostile name (markup, an entity and
// a C1 byte 0x9B), a kick, a promotion, a tag ban by the bot; two days of
// hours, the last line cut short by a crash.
constexpr std::string_view kDatabase =
    "M [01DD8A7F F1037C00] #7 *Zed zedd\n"
    "O [01DD8A73 5E5CE000] *alice\n"
    "R [01DD87D4 D0FC6000] *bob\n"
    "B [01DD8A7C 72F1A600] *<b>x</b>&amp;\x9B &Zed spam <i>links</i>\n";
constexpr std::string_view kMail = "[01DD8884 D618E800] Zed bob the notes are in the forum\n";
constexpr std::string_view kModeration =
    "1\t2026-12-11T18:00:00Z\tkick\tZed\tnewbie\tcalm down\n"
    "2\t2026-12-12T20:15:00Z\tpromote\tZed\talice\t\n"
    "3\t2026-12-12T21:05:00Z\tban\tZed\t<b>x</b>&amp;\\x9B\tspam <i>links</i>\n"
    "4\t2026-12-12T21:20:00Z\ttag ban\t(bot) TAGBAN\tbad[xy]\tmatched [XY]\n";
constexpr std::string_view kActivity =
    "2026-12-11T18:00Z\t3\t4\t12\t2\t1\t0\t0\t0\t5\t60\t60\n"
    "2026-12-12T20:00Z\t4\t5\t17\t1\t0\t0\t1\t0\t6\t60\t45\n"
    "2026-12-12T21:00Z\t6\t7\t40\t3\t1\t2\t1\t2\t9\t37\t37\n"
    "2026-12-12T22:00Z\t1";

std::string read_path(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(PageBrowserE2e, ChromiumShowsTheFiguresAndTheHostileNameAsText) {
    const std::optional<std::string> chromium = find_chromium();
    if (!chromium) {
        GTEST_SKIP() << "no Chromium installed (tools/prerequisites.sh test installs "
                        "chromium-headless-shell)";
    }
    const std::optional<std::string> faketime = faketime_library();
    if (!faketime) GTEST_SKIP() << kFaketimePackageHint;

    ScratchDir dir;
    ASSERT_TRUE(dir.write("config.txt", "SERVER 127.0.0.1\nNAME Bot\nPASS pw\nCHAN Watch Tower\n"));
    ASSERT_TRUE(dir.write("database.txt", kDatabase));
    ASSERT_TRUE(dir.write("mail.txt", kMail));
    ASSERT_TRUE(dir.write("moderation.txt", kModeration));
    ASSERT_TRUE(dir.write("activity.txt", kActivity));
    const std::filesystem::path page = dir.path() / "www-channel.html";

    // The bot's clock stands at 2026-12-12 21:37:00 UTC, the day of the files.
    ChildProcess bot;
    ChildProcess::Spec spec;
    spec.argv = {CHANNELBOT_BINARY, "--page", page.string()};
    spec.cwd = dir.path();
    spec.output = dir.path() / "page-output.txt";
    spec.extra_env = {{"LD_PRELOAD", *faketime},
                      {"FAKETIME", "@2026-12-12 21:37:00"},
                      {"TZ", "UTC"},
                      {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
    std::string error;
    ASSERT_TRUE(bot.start(spec, error)) << error;
    const std::optional<ExitStatus> made = bot.wait_for(std::chrono::seconds(30));
    ASSERT_TRUE(made.has_value());
    const std::string output = read_path(spec.output);
    EXPECT_EQ(made->describe(), "exit code 0") << output;
    EXPECT_EQ(output,
              "activity.txt:4: damaged line (no line end: cut short by a crash or a full disk), "
              "left out\n");
    const std::string html = read_path(page);
    ASSERT_THAT(html, HasSubstr("</html>"));
    EXPECT_FALSE(std::filesystem::exists(page.string() + ".tmp"));

    // One run of the browser: the DOM it builds and a screenshot, with a
    // profile of its own and nothing that reaches out.
    const std::filesystem::path dom = dir.path() / "dom.html";
    const std::filesystem::path shot = dir.path() / "screenshot.png";
    ChildProcess browser;
    ChildProcess::Spec b;
    b.argv = {"/bin/sh",
              "-c",
              "exec \"$@\" >\"$DOM_FILE\" 2>\"$LOG_FILE\"",
              "sh",
              *chromium,
              "--headless",
              "--no-sandbox",
              "--disable-gpu",
              "--disable-quic",
              "--no-first-run",
              "--disable-background-networking",
              "--disable-component-update",
              "--disable-sync",
              "--user-data-dir=" + (dir.path() / "chromium-profile").string(),
              "--window-size=1200,2400",
              "--screenshot=" + shot.string(),
              "--dump-dom",
              "file://" + page.string()};
    b.cwd = dir.path();
    b.output = dir.path() / "sh-output.txt";
    b.extra_env = {{"DOM_FILE", dom.string()},
                   {"LOG_FILE", (dir.path() / "chromium.log").string()}};
    ASSERT_TRUE(browser.start(b, error)) << error;
    const std::optional<ExitStatus> shown = browser.wait_for(std::chrono::seconds(120));
    ASSERT_TRUE(shown.has_value()) << "Chromium did not finish";
    EXPECT_EQ(shown->describe(), "exit code 0") << read_path(dir.path() / "chromium.log");

    const std::string rendered = read_path(dom);
    ASSERT_THAT(rendered, HasSubstr("</html>")) << read_path(dir.path() / "chromium.log");
    // The charts hold the session's figures, readable in the DOM.
    for (const char* figure :
         {"talk lines on 2026-12-12: 57", "joins on 2026-12-12: 10",
          "peak members on 2026-12-12: 9", "talk lines on 2026-12-11: 12",
          "cases by moderators on 2026-12-12: 2", "cases by the bot on 2026-12-12: 1",
          "talk lines on Saturdays, 21:00-22:00: 40"}) {
        EXPECT_THAT(rendered, HasSubstr(figure));
    }
    // The hostile name and reason are text nodes: serialized escaped, never
    // elements of their own.
    EXPECT_THAT(rendered, HasSubstr("<td>&lt;b&gt;x&lt;/b&gt;&amp;amp;\\x9B</td>"));
    EXPECT_THAT(rendered, HasSubstr("spam &lt;i&gt;links&lt;/i&gt;"));
    EXPECT_THAT(rendered, Not(HasSubstr("<b>x</b>")));
    EXPECT_THAT(rendered, Not(HasSubstr("<i>links</i>")));
    EXPECT_THAT(rendered, Not(HasSubstr("\x9B")));
    EXPECT_THAT(rendered, Not(HasSubstr("<script")));
    // The botmail's text never reaches the page.
    EXPECT_THAT(rendered, Not(HasSubstr("the notes are in the forum")));

    const std::string png = read_path(shot);
    ASSERT_GT(png.size(), 10'000u) << "no screenshot was made";
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1A\n", 8));
}

// --page - writes to standard output; a name of the bot's own files is
// refused and left as it was; a data file that cannot be read gives no page.
TEST(PageE2e, StandardOutputTheBotsOwnFilesAndAnUnreadableDataFile) {
    ScratchDir dir;
    ASSERT_TRUE(dir.write("database.txt", kDatabase));
    ASSERT_TRUE(dir.write("mail.txt", kMail));

    OneShotResult out = run_bot_once(dir, {"--page", "-"}, 20);
    ASSERT_TRUE(out.status.has_value());
    EXPECT_EQ(out.status->describe(), "exit code 0");
    EXPECT_THAT(out.output, ::testing::StartsWith("<!DOCTYPE html>\n"));
    EXPECT_THAT(out.output, HasSubstr("&lt;b&gt;x&lt;/b&gt;&amp;amp;\\x9B"));
    EXPECT_THAT(out.output, ::testing::EndsWith("</html>\n"));

    OneShotResult refused = run_bot_once(dir, {"--page", "mail.txt"}, 20);
    ASSERT_TRUE(refused.status.has_value());
    EXPECT_EQ(refused.status->describe(), "exit code 2");
    EXPECT_EQ(refused.output,
              "channelbot: mail.txt is one of the bot's own files; no page is written over it\n");
    EXPECT_EQ(dir.read("mail.txt"), kMail);

    ASSERT_TRUE(std::filesystem::remove(dir.path() / "mail.txt"));
    ASSERT_TRUE(std::filesystem::create_directory(dir.path() / "mail.txt"));
    OneShotResult unreadable = run_bot_once(dir, {"--page", "page.html"}, 20);
    ASSERT_TRUE(unreadable.status.has_value());
    EXPECT_EQ(unreadable.status->describe(), "exit code 255");
    EXPECT_EQ(unreadable.output, "mail.txt exists but cannot be read\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "page.html"));
}

}  // namespace
}  // namespace channelbot::e2e

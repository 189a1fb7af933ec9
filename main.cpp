// channelbot: keeps watch over one channel of a chat server.
//
// Run in a working directory that holds config.txt; the program takes no
// arguments for a normal run.

#include <cstdio>
#include <cstring>

#include "config/channel_bot.h"
#include "config/config_check.h"
#include "platform/posix_clock.h"
#include "platform/posix_console.h"
#include "platform/posix_file_system.h"
#include "platform/posix_network.h"
#include "platform/standard_descriptors.h"

namespace {

constexpr const char* kUsage =
    "Usage: channelbot [--help | --version | --check]\n"
    "\n"
    "Without arguments, runs the bot in the current directory: reads config.txt,\n"
    "keeps database.txt and mail.txt there, and connects to the configured chat\n"
    "servers.\n"
    "\n"
    "  --check    read config.txt, database.txt and mail.txt without connecting and\n"
    "             report every problem with its file and line; exit 0 when all is well\n"
    "  --version  print the version\n"
    "  --help     print this text\n";

}  // namespace

int main(int argc, char** argv) {
    // Before any file or socket is opened: a closed standard descriptor
    // would otherwise be taken by the server connection.
    if (!channelbot::fill_closed_standard_descriptors()) {
        std::fputs("Cannot open /dev/null for a closed standard descriptor.\n", stderr);
        return 1;
    }
    if (argc > 1) {
        if (std::strcmp(argv[1], "--help") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[1], "--version") == 0) {
            std::printf("channelbot %s\n", CHANNELBOT_VERSION);
            return 0;
        }
        if (std::strcmp(argv[1], "--check") == 0) {
            channelbot::PosixFileSystem files;
            channelbot::CheckReport report = channelbot::check_files(files);
            for (const std::string& p : report.problems) std::printf("%s\n", p.c_str());
            if (report.ok) std::printf("config.txt, database.txt and mail.txt look fine\n");
            return report.ok ? 0 : 255;
        }
        std::fprintf(stderr, "channelbot: unknown argument '%s'\n%s", argv[1], kUsage);
        return 2;
    }

    using namespace channelbot;
    PosixClock clock;
    PosixSleeper sleeper;
    PosixConsole console;  // restores the terminal when main returns
    PosixNetwork network;
    PosixFileSystem files;
    ChannelBot bot(Services{clock, sleeper, console, network, files});

    // The whole start-up (configuration, data files, owner, banner) comes
    // before any network activity.
    if (std::optional<int> exit_code = bot.start_up()) return *exit_code;

    if (!network.start()) {
        // Console only: this never reaches the log file.
        console.write("Cannot initialize socket library.\n");
        return 1;
    }
    return bot.run_forever();
}

// channelbot: keeps watch over one channel of a chat server.
//
// Run in a working directory that holds config.txt; the program takes no
// arguments for a normal run.

#include <cstdio>
#include <cstring>

#include "bot/channel_bot.h"
#include "config/config_check.h"
#include "platform/posix_clock.h"
#include "platform/posix_console.h"
#include "platform/posix_file_system.h"
#include "platform/posix_network.h"
#include "platform/posix_stop_signal.h"
#include "platform/process_identity.h"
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
    "             report every problem with its file and line; exit 0 when the bot\n"
    "             would start (warnings are counted), 255 when it would not\n"
    "  --version  print the version\n"
    "  -h, --help print this text\n"
    "\n"
    "Exit statuses: 0 the shutdown command (or --check found no fault), 1 the\n"
    "network cannot be used, 2 a bad argument, 3 another bot runs in this folder,\n"
    "255 a configuration fault or an unreadable data file; 129, 130 and 143 when\n"
    "ended by SIGHUP, SIGINT or SIGTERM.\n";

constexpr const char* kRootWarning = "Warning: running as root; give the bot a user of its own\n";

}  // namespace

int main(int argc, char** argv) {
    // Before any file or socket is opened: a closed standard descriptor
    // would otherwise be taken by the server connection.
    if (!channelbot::fill_closed_standard_descriptors()) {
        std::fputs("Cannot open /dev/null for a closed standard descriptor.\n", stderr);
        return 1;
    }
    channelbot::ignore_file_size_signal();
    if (argc > 1) {
        if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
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
            std::printf("%s\n", channelbot::check_summary(report).c_str());
            return report.ok ? 0 : 255;
        }
        std::fprintf(stderr, "channelbot: unknown argument '%s'\n%s", argv[1], kUsage);
        return 2;
    }

    using namespace channelbot;
    PosixStopSignal stop;
    int exit_code = 0;
    {
        PosixClock clock;
        PosixSleeper sleeper;
        PosixConsole console;  // restores the terminal when it goes
        PosixNetwork network;
        PosixFileSystem files;
        ChannelBot bot(Services{clock, sleeper, console, network, files, stop});

        // The whole start-up (configuration, data files, owner, banner) comes
        // before any network activity.
        if (std::optional<int> fault = bot.start_up()) return *fault;
        // It still runs: some hosts offer nothing else.
        if (running_as_root()) bot.log_line(kRootWarning);

        if (!network.start()) {
            // Console only: this never reaches the log file.
            console.write("Cannot initialize socket library.\n");
            return 1;
        }
        exit_code = bot.run_forever();
        if (stop.received() != 0) bot.finish_after_stop(signal_name(stop.received()));
    }
    // The terminal is restored by now: the stop ends by the signal itself.
    if (stop.received() != 0) end_by_signal(stop.received());
    return exit_code;
}

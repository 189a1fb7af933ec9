// channelbot: keeps watch over one channel of a chat server.
//
// Run in a working directory that holds config.txt (or name it with -C); a
// normal run takes no other argument.

#include <cstdio>
#include <string>
#include <vector>

#include "bot/channel_bot.h"
#include "bot/command_line.h"
#include "commands/dispatch.h"
#include "config/config.h"
#include "config/config_check.h"
#include "db/stored_data_report.h"
#include "page/page_file.h"
#include "platform/posix_clock.h"
#include "platform/posix_console.h"
#include "platform/posix_file_system.h"
#include "platform/posix_network.h"
#include "platform/posix_stop_signal.h"
#include "platform/process_identity.h"
#include "platform/reload_signal.h"
#include "platform/standard_descriptors.h"
#include "platform/systemd_notifier.h"
#include "platform/watchdog_feeder.h"
#include "platform/watchdog_sleeper.h"
#include "platform/working_directory.h"

namespace {

constexpr const char* kUsage =
    "\n"
    "Without arguments, runs the bot in the current directory: reads config.txt,\n"
    "keeps database.txt and mail.txt there, and connects to the configured chat\n"
    "servers.\n"
    "\n"
    "  -C DIR     work in DIR instead of the current directory\n"
    "  --check    read config.txt, database.txt and mail.txt without connecting and\n"
    "             report every problem with its file and line; exit 0 when the bot\n"
    "             would start (warnings are counted), 255 when it would not\n"
    "  --report   print database.txt and mail.txt: the records by status, then the\n"
    "             botmail waiting; reads only, safe while a bot runs there\n"
    "  --tsv      with --report: one record a line, tab-separated, for scripts\n"
    "  --page FILE\n"
    "             write one HTML page of the channel's story (activity, cases,\n"
    "             bans, users, botmail waiting) to FILE in one step, or to\n"
    "             standard output for -; reads only, safe while a bot runs there\n"
    "  --version  print the version\n"
    "  -h, --help print this text\n"
    "\n"
    "Exit statuses: 0 the shutdown command (or --check found no fault), 1 the\n"
    "network cannot be used, 2 a bad argument, 3 another bot runs in this folder,\n"
    "255 a configuration fault or an unreadable data file; 130 and 143 when\n"
    "ended by SIGINT or SIGTERM. SIGHUP reads config.txt again.\n";

constexpr int kUsageExit = 2;

// The page's title: the channel the bot joins (the first CHAN line), when
// config.txt names one.
std::string page_title(channelbot::FileSystem& files) {
    channelbot::ReadResult config = files.read_file(channelbot::kConfigFile);
    if (config.status != channelbot::ReadStatus::ok) return {};
    const channelbot::Config c = channelbot::parse_config(config.content).config;
    return c.connection.home_channels.empty() ? std::string() : c.connection.home_channels.back();
}

int write_page(const std::string& target) {
    using namespace channelbot;
    PosixFileSystem files;
    PosixClock clock;
    const ChannelPage page = make_channel_page(files, clock, page_title(files));
    for (const std::string& note : page.notes) {
        std::fprintf(stderr, "%s\n", escape_controls(note).c_str());
    }
    if (!page.ok) return 255;
    if (target == kPageToStandardOutput) {
        const bool written =
            std::fwrite(page.html.data(), 1, page.html.size(), stdout) == page.html.size();
        return written && std::fflush(stdout) == 0 ? 0 : 255;
    }
    switch (write_page_file(files, target, page.html)) {
        case PageWriteResult::written:
            return 0;
        case PageWriteResult::refused:
            std::fprintf(
                stderr,
                "channelbot: %s is one of the bot's own files; no page is written over it\n",
                escape_controls(target).c_str());
            return 2;
        case PageWriteResult::failed:
            break;
    }
    std::fprintf(stderr, "channelbot: couldn't write the page to %s\n",
                 escape_controls(target).c_str());
    return 255;
}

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
    using namespace channelbot;
    const ParsedCommandLine parsed =
        parse_command_line(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.line) {
        std::fprintf(stderr, "channelbot: %s\n%s", parsed.error.c_str(), kUsageLine);
        return kUsageExit;
    }
    const CommandLine& command = *parsed.line;
    switch (command.action) {
        case ProgramAction::help:
            std::fputs(kUsageLine, stdout);
            std::fputs(kUsage, stdout);
            return 0;
        case ProgramAction::version:
            std::fputs(format_text(kVersionLine, {CHANNELBOT_VERSION}).c_str(), stdout);
            return 0;
        case ProgramAction::check:
        case ProgramAction::report:
        case ProgramAction::page:
        case ProgramAction::run:
            break;
    }
    if (command.directory) {
        std::string reason;
        if (!change_directory(*command.directory, reason)) {
            std::fprintf(stderr, "channelbot: cannot work in %s: %s\n",
                         escape_controls(*command.directory).c_str(), reason.c_str());
            return kUsageExit;
        }
    }
    if (command.action == ProgramAction::report) {
        PosixFileSystem files;
        PosixClock clock;
        const StoredDataReport report = report_stored_data(
            files, clock, command.tsv ? ReportStyle::tab_separated : ReportStyle::readable);
        for (const std::string& note : report.notes) std::fprintf(stderr, "%s\n", note.c_str());
        std::fputs(report.text.c_str(), stdout);
        return report.ok ? 0 : 255;
    }
    if (command.action == ProgramAction::page) return write_page(command.page_file);
    if (command.action == ProgramAction::check) {
        PosixFileSystem files;
        CheckReport report = check_files(files, is_command_word);
        // A problem may quote config.txt, which the terminal must not obey.
        for (const std::string& p : report.problems)
            std::printf("%s\n", escape_controls(p).c_str());
        for (const std::string& note : report.notes) std::printf("%s\n", note.c_str());
        std::printf("%s\n", check_summary(report).c_str());
        return report.ok ? 0 : 255;
    }

    PosixStopSignal stop;
    int exit_code = 0;
    {
        PosixClock clock;
        // Tells systemd (Type=notify) when start-up is over, what the bot is
        // doing and that it is alive; nothing outside a service manager, and
        // never waiting for it. Every pause feeds the watchdog when half its
        // interval has passed since the last sign of life.
        SystemdNotifier manager;
        WatchdogFeeder notifier(manager, clock);
        PosixSleeper pauses;
        WatchdogSleeper sleeper(pauses, notifier);
        PosixConsole console;  // restores the terminal when it goes
        PosixNetwork network;
        PosixFileSystem files;
        // From here on SIGHUP asks for config.txt to be read again instead of
        // ending the program.
        SighupReloadRequests reload_requests;
        const Services services{clock, sleeper, console,         network,
                                files, stop,    reload_requests, notifier};
        BotParts parts(services);
        ChannelBot bot(services, parts);

        // The whole start-up (configuration, data files, owner, banner) comes
        // before any network activity.
        if (std::optional<int> fault = bot.start_up()) return *fault;
        // It still runs: some hosts offer nothing else.
        if (running_as_root()) parts.log.log_line(kRootWarning);

        if (!network.start()) {
            // Console only: this never reaches the log file.
            console.write("Cannot initialize socket library.\n");
            return 1;
        }
        exit_code = bot.run();
        if (stop.received() != 0) bot.finish_after_stop(signal_name(stop.received()));
    }
    // The terminal is restored by now: the stop ends by the signal itself.
    if (stop.received() != 0) end_by_signal(stop.received());
    return exit_code;
}

// chatsim: a scripted chat server on loopback, for driving the bot end to end.
//
//   chatsim --script FILE [--port N] [--port-file FILE] [--bind 127.x.x.x]...
//           [--record FILE] [--echo] [--brief] [--timestamps] [--timeout SECONDS]
//   chatsim --interactive [--lobby NAME] [--port N] [--port-file FILE]
//           [--bind 127.x.x.x]... [--record FILE] [--timestamps] [--timeout SECONDS]
//           [--keep-alive SECONDS]
//   chatsim --help | -h   (the usage, status 0)
//
// --interactive   no script: a person types what simulated users do, one
//                 command a line on standard input ("help" lists them), and
//                 chatsim plays the server around the bot; both directions
//                 are echoed. See interactive.h and README.md.
// --lobby NAME    interactive mode: the channel a bot is put in when it logs
//                 in, before it joins its own (default "Chat")
// --keep-alive S  interactive mode: a "2000 NULL" line to the bot after S
//                 seconds without a line to it (default 60), so that the bot
//                 keeps its session while nobody types
// --port N        port to listen on; 0 (the default) takes any free port
// --port-file F   once listening, the port is written to F (as a whole file,
//                 by rename, so a reader never sees half of it)
// --bind A        a loopback address to listen on (127.0.0.0/8 only); may be
//                 given more than once, all share the port; default 127.0.0.1
// --record F      every byte the bot sends, all connections in order, to F
// --echo          both directions readably on stdout: "<< " what the server
//                 sent, ">> " what the bot sent (the password, the line after
//                 a 0x03 0x04 login line, as "********"); control bytes and
//                 bytes above 127 as \r \n \t \\ \xNN
// --brief         met checks are counted but not noted one by one
// --timestamps    prefix every echoed line with seconds since the start
// --timeout S     bound on the whole run (default 120; none in interactive
//                 mode unless given); when reached the run stops with status 3
//
// Exit status: 0 every check met; 1 some check failed; 2 bad arguments or
// script; 3 the run's time-out was reached; 4 stopped by SIGINT/SIGTERM.
//
// Script language: one command per line; blank lines and lines starting with
// "#" are ignored; leading blanks are allowed. Text arguments start after the
// single blank that follows the command word, so further blanks count.
//
//   accept [SECONDS] [ADDRESS]  wait (default 30 s) for the bot's next
//                    connection; with ADDRESS, it must arrive on that listening
//                    address. A connection still open is closed when the new
//                    one arrives.
//   noaccept SECONDS the bot must not connect during SECONDS.
//   login NAME PASS  the next two lines must be the first ones of the
//                    connection and exactly 0x03 0x04 NAME CR LF, PASS CR LF.
//   send TEXT        send TEXT and CR LF, as written (no escapes).
//   raw TEXT         send TEXT with escapes \r \n \t \0 \\ \xNN, nothing added.
//   replay FILE      send the file's bytes as they are (path relative to the
//                    script's folder).
//   expect PATTERN   wait until the bot sends a line (compared without its
//                    CR LF) that matches PATTERN; lines in between are allowed.
//                    "*" matches any run of bytes, so "TEXT*" is a prefix test;
//                    escapes as for raw, plus \* for a literal star.
//   forbid PATTERN   from here to the end, any bot line matching PATTERN fails
//                    (lines received but not yet examined by expect or login
//                    count as coming after this point).
//   pause MS         wait MS milliseconds, still reading what the bot sends.
//   close            close the connection at once.
//   silent SECONDS [hangup|stay]
//                    say nothing for up to SECONDS or until the bot hangs up,
//                    and report which; "hangup" makes staying connected a
//                    failure, "stay" makes hanging up a failure.
//   timeout SECONDS  time-out of the following expect and login lines
//                    (default 10); "expect/S" and "login/S" set it for one line.
//   note TEXT        print "-- TEXT" (a marker in the echo).
//   end              close everything and finish (also at the end of the file).
//
// A failed check prints what the bot sent meanwhile and the run goes on; the
// exit status reports it at the end.

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tools/chatsim/interactive.h"
#include "tools/chatsim/script.h"
#include "tools/chatsim/script_runner.h"
#include "tools/chatsim/session.h"

namespace {

using namespace channelbot::chatsim;

constexpr double kDefaultRunSeconds = 120;
constexpr int kUsageStatus = 2;

struct Arguments {
    std::string script_path;
    bool interactive = false;
    bool help = false;
    double keep_alive_seconds = 60;
    std::string lobby = "Chat";
    bool brief = false;
    std::optional<std::string> port_file;
    std::optional<double> run_seconds;
    SessionOptions session;
};

constexpr const char* kUsage =
    "usage: chatsim --script FILE [--port N] [--port-file FILE] [--bind 127.x.x.x]...\n"
    "               [--record FILE] [--echo] [--brief] [--timestamps] [--timeout SECONDS]\n"
    "       chatsim --interactive [--lobby NAME] [--port N] [--port-file FILE]\n"
    "               [--bind 127.x.x.x]... [--record FILE] [--timestamps]\n"
    "               [--timeout SECONDS] [--keep-alive SECONDS]\n"
    "       chatsim --help\n";

void usage(const char* why) { std::cerr << "chatsim: " << why << "\n" << kUsage; }

void print_help() {
    std::cout << "U" << (kUsage + 1)
              << "\n"
                 "A chat server for trying the bot: --script plays a scripted session and\n"
                 "exits 0 when every check passed; --interactive lets you play the users\n"
                 "yourself (type help once it runs). The manual: man channelbot-chatsim.\n";
}

std::optional<Arguments> parse_arguments(int argc, char** argv) {
    Arguments args;
    for (int i = 1; i < argc; ++i) {
        std::string flag = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (flag == "--help" || flag == "-h") {
            args.help = true;
            return args;
        } else if (flag == "--echo") {
            args.session.echo = true;
        } else if (flag == "--brief") {
            args.brief = true;
        } else if (flag == "--interactive") {
            args.interactive = true;
        } else if (flag == "--timestamps") {
            args.session.timestamps = true;
        } else if (flag == "--script" || flag == "--port" || flag == "--port-file" ||
                   flag == "--bind" || flag == "--record" || flag == "--timeout" ||
                   flag == "--lobby" || flag == "--keep-alive") {
            const char* v = value();
            if (!v) {
                usage((flag + " needs a value").c_str());
                return std::nullopt;
            }
            char* end = nullptr;
            if (flag == "--script") {
                args.script_path = v;
            } else if (flag == "--lobby") {
                args.lobby = v;
                if (args.lobby.empty() || args.lobby.find_first_of("\"\r\n") != std::string::npos) {
                    usage("--lobby takes a channel name without quotes or line ends");
                    return std::nullopt;
                }
            } else if (flag == "--port-file") {
                args.port_file = v;
            } else if (flag == "--bind") {
                args.session.bind_addresses.push_back(v);
            } else if (flag == "--record") {
                args.session.record_path = v;
            } else if (flag == "--port") {
                long port = std::strtol(v, &end, 10);
                if (*v == '\0' || *end != '\0' || port < 0 || port > 65535) {
                    usage("--port takes a number from 0 to 65535");
                    return std::nullopt;
                }
                args.session.port = static_cast<std::uint16_t>(port);
            } else {
                double seconds = std::strtod(v, &end);
                if (*v == '\0' || *end != '\0' || !(seconds > 0) || seconds > 86400) {
                    usage((flag + " takes a number of seconds").c_str());
                    return std::nullopt;
                }
                if (flag == "--keep-alive")
                    args.keep_alive_seconds = seconds;
                else
                    args.run_seconds = seconds;
            }
        } else {
            usage(("unknown argument " + flag).c_str());
            return std::nullopt;
        }
    }
    if (args.script_path.empty() == !args.interactive) {
        usage("give either --script or --interactive");
        return std::nullopt;
    }
    return args;
}

bool write_port_file(const std::string& path, std::uint16_t port) {
    std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << port << '\n';
        if (!out) return false;
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

extern "C" void on_stop_signal(int) { Session::request_stop(); }

void install_signal_handlers() {
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: a waiting poll must see the signal
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

int run_interactive(Arguments& args) {
    install_signal_handlers();
    // The person at the keyboard sees both directions, always.
    args.session.echo = true;
    Session session(args.session, std::cout);
    if (args.run_seconds) session.set_hard_deadline(deadline_after(*args.run_seconds));
    std::string error;
    if (!session.listen(error)) {
        std::cerr << "chatsim: " << error << "\n";
        return kUsageStatus;
    }
    session.note("listening on port " + std::to_string(session.port()));
    if (args.port_file && !write_port_file(*args.port_file, session.port())) {
        std::cerr << "chatsim: cannot write " << *args.port_file << "\n";
        return kUsageStatus;
    }
    InteractiveOptions options;
    options.lobby = args.lobby;
    options.keep_alive_seconds = args.keep_alive_seconds;
    // Lines fed from a file or a pipe are repeated, so the output reads as a
    // transcript; at a terminal the person sees what they type anyway.
    options.echo_input = ::isatty(STDIN_FILENO) == 0;
    Interactive interactive(session, std::cout, options);
    return interactive.run(STDIN_FILENO);
}

}  // namespace

int main(int argc, char** argv) {
    auto args = parse_arguments(argc, argv);
    if (!args) return kUsageStatus;
    if (args->help) {
        print_help();
        return 0;
    }
    if (args->interactive) return run_interactive(*args);

    std::ifstream script_file(args->script_path, std::ios::binary);
    if (!script_file) {
        std::cerr << "chatsim: cannot read " << args->script_path << "\n";
        return kUsageStatus;
    }
    std::string text((std::istreambuf_iterator<char>(script_file)),
                     std::istreambuf_iterator<char>());
    std::string error;
    std::filesystem::path base = std::filesystem::path(args->script_path).parent_path();
    auto script = parse_script(text, base.empty() ? std::filesystem::path(".") : base, error);
    if (!script) {
        std::cerr << "chatsim: " << args->script_path << ": " << error << "\n";
        return kUsageStatus;
    }

    install_signal_handlers();
    Session session(args->session, std::cout);
    session.set_hard_deadline(deadline_after(args->run_seconds.value_or(kDefaultRunSeconds)));
    if (!session.listen(error)) {
        std::cerr << "chatsim: " << error << "\n";
        return kUsageStatus;
    }
    session.note("listening on port " + std::to_string(session.port()));
    if (args->port_file && !write_port_file(*args->port_file, session.port())) {
        std::cerr << "chatsim: cannot write " << *args->port_file << "\n";
        return kUsageStatus;
    }

    ScriptRunner runner(session, std::cout);
    runner.set_brief(args->brief);
    Verdict verdict = runner.run(*script);
    return exit_status(verdict);
}

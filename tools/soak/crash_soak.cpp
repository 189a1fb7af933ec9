// Crash consistency under load: the real bot, a database of 100,000 records,
// a stream of talk lines from known users (each one makes the bot rewrite
// database.txt), and SIGKILL at random moments, again and again. After every
// kill database.txt must load whole: every line a record, every record
// there, the last line ended - the old version or the new one, never a
// missing or truncated file.
//
//   crash_soak BOT_BINARY [KILLS] [RECORDS]
//
// Runs the bot under libfaketime at ten times real speed when the library is
// installed (its login pauses otherwise dominate the run). Only ever talks
// to 127.0.0.1 and only ever kills the bot processes it started itself.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "db/database_file.h"

namespace {

using namespace channelbot;
using WallClock = std::chrono::steady_clock;

constexpr const char* kFaketime = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void spit(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string make_database(int records) {
    std::mt19937 rng(7);
    UserDatabase db;
    for (int i = 0; i < records; ++i) {
        UserRecord r;
        r.status = (i % 50 == 0) ? Banned : (i % 10 == 0 ? Regular : Guest);
        r.last_seen = 125911584000000000ULL + static_cast<Ticks>(rng() % 100000) * 10000000ULL;
        if (i % 3 == 0) r.account = 100000 + i;
        const std::string main = "user" + std::to_string(i);
        r.add_nick(main);
        for (int k = 0; k < static_cast<int>(rng() % 3); ++k)
            r.add_nick(main + "_" + std::to_string(k));
        r.set_main_nick(main);
        if (r.status == Banned) r.set_ban_data("Zed", "flooding the channel");
        db.add_back(std::move(r));
    }
    return format_database(db);
}

int listen_loopback(int& port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 4) != 0) {
        std::perror("listen");
        std::exit(2);
    }
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}

pid_t start_bot(const std::string& binary, const std::string& dir, bool faketime) {
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        dup2(devnull, 1);
        dup2(devnull, 2);
        if (faketime) {
            setenv("LD_PRELOAD", kFaketime, 1);
            setenv("FAKETIME", "+0 x10", 1);
            setenv("FAKETIME_DONT_RESET", "1", 1);
        }
        execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// Checks the database file; returns an empty text when it is whole.
std::string verify(const std::string& dir, std::size_t expected_records) {
    std::ifstream probe(dir + "/database.txt", std::ios::binary);
    if (!probe) return "database.txt is missing";
    std::string text = slurp(dir + "/database.txt");
    if (text.empty()) return "database.txt is empty";
    if (text.back() != '\n') return "database.txt ends without a line end (truncated)";
    UserDatabase db;
    auto skipped = parse_database(text, db);
    if (!skipped.empty())
        return "database.txt has a damaged line " + std::to_string(skipped[0].line_number);
    if (db.size() != expected_records)
        return "database.txt holds " + std::to_string(db.size()) + " records, expected " +
               std::to_string(expected_records);
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: crash_soak BOT_BINARY [KILLS] [RECORDS]\n");
        return 2;
    }
    char resolved[4096];
    if (!realpath(argv[1], resolved)) {
        std::perror(argv[1]);
        return 2;
    }
    const std::string bot = resolved;
    const int kills = argc > 2 ? std::atoi(argv[2]) : 200;
    const int records = argc > 3 ? std::atoi(argv[3]) : 100000;
    const bool faketime = access(kFaketime, R_OK) == 0;

    signal(SIGPIPE, SIG_IGN);
    char pattern[] = "/tmp/channelbot-soak-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    int port = 0;
    const int listener = listen_loopback(port);
    spit(dir + "/config.txt", "SERVER 127.0.0.1\nPORT " + std::to_string(port) +
                                  "\nNAME Bot\nPASS pw\nCHAN Lobby\nOWNER user1\n");
    spit(dir + "/database.txt", make_database(records));
    const std::size_t expected = static_cast<std::size_t>(records);  // the owner is user1

    std::mt19937 rng(12345);
    const auto started = WallClock::now();
    int talk_lines = 0;
    int failures = 0;
    for (int round = 0; round < kills; ++round) {
        pid_t pid = start_bot(bot, dir, faketime);
        // Random moment to kill: anywhere from start-up (loading and the
        // first save) through a stream of saves.
        const auto deadline = WallClock::now() + std::chrono::milliseconds(20 + rng() % 1500);
        int conn = -1;
        std::string stream;
        while (WallClock::now() < deadline) {
            if (conn < 0) {
                pollfd p{listener, POLLIN, 0};
                if (poll(&p, 1, 5) == 1) {
                    conn = accept(listener, nullptr, nullptr);
                    const std::string hello = "1007 CHANNEL \"Lobby\"\r\n";
                    send(conn, hello.data(), hello.size(), MSG_NOSIGNAL);
                }
                continue;
            }
            char sink[4096];
            while (recv(conn, sink, sizeof sink, MSG_DONTWAIT) > 0) {
            }
            const std::string line = "1005 TALK user" + std::to_string(rng() % records) +
                                     " 0000 \"talking while the disk works\"\r\n";
            send(conn, line.data(), line.size(), MSG_NOSIGNAL);
            ++talk_lines;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        if (conn >= 0) close(conn);
        const std::string problem = verify(dir, expected);
        if (!problem.empty()) {
            std::printf("kill %d: %s\n", round + 1, problem.c_str());
            ++failures;
            break;
        }
    }
    const double seconds = std::chrono::duration<double>(WallClock::now() - started).count();
    std::printf("crash soak: %d kills, %d talk lines sent, %d records, %.1f s%s: %s\n", kills,
                talk_lines, records, seconds, faketime ? " (faketime x10)" : "",
                failures ? "FAILED" : "database.txt whole after every kill");
    close(listener);
    std::system(("rm -rf '" + dir + "'").c_str());
    return failures ? 1 : 0;
}

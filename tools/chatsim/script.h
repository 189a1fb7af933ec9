#pragma once

// The script language of the simulator, parsed into steps. The language is
// described at the top of main.cpp and in README.md.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/chatsim/text_escape.h"

namespace channelbot::chatsim {

inline constexpr double kDefaultAcceptSeconds = 30;
inline constexpr double kDefaultExpectSeconds = 10;

enum class Op {
    accept,
    noaccept,
    login,
    send,
    raw,
    replay,
    expect,
    forbid,
    pause,
    close,
    silent,
    timeout,
    note,
    end,
};

// What `silent` demands of the bot while the server says nothing.
enum class SilentDemand { none, hangup, stay };

struct Step {
    Op op = Op::end;
    int line_number = 0;
    std::string source;  // the script line as written, for messages

    // send: the text; raw: the decoded bytes; replay: the file's bytes;
    // note: the text.
    std::string bytes;
    std::optional<LinePattern> pattern;  // expect, forbid
    std::string name;                    // login
    std::string password;                // login
    std::string address;                 // accept: the local address it must arrive on
    // accept, noaccept, silent: how long; login, expect: the time-out for
    // this line (unset means the current `timeout`); timeout: the new default.
    std::optional<double> seconds;
    int millis = 0;  // pause
    SilentDemand demand = SilentDemand::none;
};

struct Script {
    std::vector<Step> steps;
};

// `base_dir` is where `replay` files are looked up when their path is
// relative. On a fault, nullopt and `error` says which line and why.
std::optional<Script> parse_script(std::string_view text, const std::filesystem::path& base_dir,
                                   std::string& error);

}  // namespace channelbot::chatsim

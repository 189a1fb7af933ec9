#pragma once

// The whole-event-path fuzz target's input format, shared with the tests
// that replay what it found: server lines, one a line, and "T" for a quiet
// minute in which the tick's duties run.

#include <string_view>

#include "support/bot_harness.h"

namespace channelbot::testing {

// The fuzz target's configuration: every kind of template, bar, tag ban,
// reply rule and custom command, so that any line can reach them.
inline constexpr std::string_view kEventPathConfig =
    "SERVER sim\nNAME Bot\nPASS pw\nCHAN Lobby\nCHAN Side Room\nOWNER Zed\n"
    "TGREET Welcome %name to %chan %rest %1\nGUESTMSG Hi %name\nREGULARMSG %name is back\n"
    "OPERATORMSG op %name\nMASTERMSG boss %name\nAWAY away %name %bot\n"
    "TIMEKICK 1\nAUTOPURGE 1\nBANCHAT\nBANUNKNOWNPRODUCT\nTAGBAN [XY] bad\n"
    "WHISPERBACK seen\nTALKBACK say\n"
    "COMMAND echo {%rest}\nCOMMAND two {%0 and %1} {%name: %2%rest}\nCOMMAND kick {%0}\n";

// Plays `input` into the harness's bot until it ends or the bot asks to exit.
void play_event_path_input(BotHarness& h, std::string_view input);

}  // namespace channelbot::testing

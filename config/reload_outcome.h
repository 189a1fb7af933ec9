#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace channelbot {

// How reading config.txt again while the bot runs ended: applied, or
// refused for its faults (the configuration in use then stays).
struct ReloadOutcome {
    bool applied = false;
    std::size_t faults = 0;
    // The first fault as --check names it ("config.txt:5: ..."); empty when
    // applied.
    std::string first_fault;
    // The keys whose new values wait for the next connection (SERVER, PORT,
    // NAME, PASS, CHAN), in that order; empty when none changed.
    std::vector<std::string> waiting;
};

// Keys as a sentence names them: "A", "A and B", "A, B and C".
[[nodiscard]] std::string listed_keys(const std::vector<std::string>& keys);

}  // namespace channelbot

#pragma once

#include <cstddef>

namespace channelbot {

// How a request to read config.txt again ended: applied, or refused for
// the faults it had (the configuration in use then stays).
struct ReloadOutcome {
    bool applied = false;
    std::size_t faults = 0;
};

// Reads config.txt again while the bot runs (SIGHUP, the rehash command).
class ConfigReloader {
  public:
    virtual ~ConfigReloader() = default;
    virtual ReloadOutcome reload_config() = 0;
};

}  // namespace channelbot

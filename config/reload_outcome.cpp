/*
 * Joins keys as a sentence lists them: commas between, "and" before the last.
 */
#include "config/reload_outcome.h"

namespace channelbot {

std::string listed_keys(const std::vector<std::string>& keys) {
    std::string text;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i > 0) text += i + 1 == keys.size() ? " and " : ", ";
        text += keys[i];
    }
    return text;
}

}  // namespace channelbot

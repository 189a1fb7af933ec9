#pragma once

namespace channelbot {

// Whether the process runs with the super-user's rights.
[[nodiscard]] bool running_as_root();

}  // namespace channelbot

#pragma once

namespace channelbot {

// Whether the process runs with the super-user's rights.
bool running_as_root();

}  // namespace channelbot

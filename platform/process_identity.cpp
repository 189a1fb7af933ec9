/*
 * Tells whether the process runs with an effective user id of 0.
 */
#include "platform/process_identity.h"

#include <unistd.h>

namespace channelbot {

bool running_as_root() { return ::geteuid() == 0; }

}  // namespace channelbot

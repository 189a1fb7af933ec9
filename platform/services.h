#pragma once

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/network.h"
#include "platform/reload_signal.h"
#include "platform/service_notifier.h"
#include "platform/stop_signal.h"

namespace channelbot {

// The OS as the program sees it. The entry point wires the real ones; tests
// wire fakes. The referenced objects outlive every user of this struct.
struct Services {
    Clock& clock;
    Sleeper& sleeper;
    Console& console;
    Network& network;
    FileSystem& files;
    const StopSignal& stop;
    ReloadRequests& reload;
    ServiceNotifier& notifier;
};

}  // namespace channelbot

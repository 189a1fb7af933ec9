/*
 * Builds an Output over fake services whose socket is already connected to fake host "h" on port
 * 6112 and is kept open after its script, so that sent() can read back every byte the Output has
 * written.
 */
#pragma once

// An Output wired to fakes and to one open fake connection.

#include <string>

#include "net/output.h"
#include "support/fakes.h"

namespace channelbot::testing {

struct OutputFixture {
    FakeServices fakes;
    Log log{fakes.console, fakes.files, fakes.clock};
    Output out{log, fakes.sleeper, fakes.network, fakes.stop};
    SocketHandle sock = kNoSocket;

    OutputFixture() {
        fakes.network.hosts["h"].close_after_script = false;
        sock = fakes.network.open_tcp(NetAddress::Family::ipv4);
        fakes.network.connect(sock, fakes.network.dotted_to_address("h"), 6112);
        out.set_socket(sock);
    }
    std::string sent() { return fakes.network.connection(sock)->sent; }
};

}  // namespace channelbot::testing

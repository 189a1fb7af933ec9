#pragma once

namespace channelbot {

// Opens /dev/null on each of the standard descriptors 0, 1 and 2 that is
// closed. Started with one of them closed (`channelbot >&-`, as some
// supervisors do), the next file or socket the program opens would take
// its number: the console would print into the server connection, or read
// the server's lines as typed ones. Must run before anything else opens a
// file or socket. False when a closed descriptor could not be filled.
[[nodiscard]] bool fill_closed_standard_descriptors();

}  // namespace channelbot

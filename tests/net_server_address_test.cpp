// SERVER entries: a host, with or without its own port, IPv4 or IPv6.

#include <gtest/gtest.h>

#include <string>

#include "net/server_address.h"

namespace channelbot {
namespace {

// A bare IPv6 address is taken whole as the host, because its colons cannot carry a port. A port
// on IPv6 needs the bracket form. Ports must be plain digits from 1 to 65535, and an empty host or
// a missing port after ':' is refused.
TEST(ServerEntry, EveryFormAndEveryMalformedOne) {
    struct Case {
        const char* entry;
        bool ok;
        std::string host;
        std::optional<std::uint16_t> port;
    };
    const Case cases[] = {
        {"chat.example.org", true, "chat.example.org", std::nullopt},
        {"127.0.0.1", true, "127.0.0.1", std::nullopt},
        {"127.0.0.1:6112", true, "127.0.0.1", 6112},
        {"chat.example.org:7000", true, "chat.example.org", 7000},
        {"::1", true, "::1", std::nullopt},
        {"fe80::1:2", true, "fe80::1:2", std::nullopt},  // no port without brackets
        {"[::1]", true, "::1", std::nullopt},
        {"[::1]:6112", true, "::1", 6112},
        {"[2001:db8::7]:1", true, "2001:db8::7", 1},
        {"host:65535", true, "host", 65535},
        {"host:65536", false, "", std::nullopt},
        {"host:0", false, "", std::nullopt},
        {"host:", false, "", std::nullopt},
        {"host:http", false, "", std::nullopt},
        {"host:+80", false, "", std::nullopt},
        {":6112", false, "", std::nullopt},
        {"[::1", false, "", std::nullopt},
        {"[]:6112", false, "", std::nullopt},
        {"[::1]6112", false, "", std::nullopt},
        {"[::1]:", false, "", std::nullopt},
        {"", false, "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        // Rows that must fail stop after the has_value check.
        std::optional<ServerAddress> parsed = parse_server_entry(c.entry);
        ASSERT_EQ(parsed.has_value(), c.ok);
        if (!parsed) continue;
        EXPECT_EQ(parsed->host, c.host);
        EXPECT_EQ(parsed->port, c.port);
    }
}

// "006112" is refused although its value is 6112, while the five-character "06112" is accepted.
TEST(ServerEntry, PortNumbersAtAndAroundTheirLimits) {
    struct Case {
        const char* text;
        std::optional<std::uint16_t> port;
    } cases[] = {{"1", 1},
                 {"0", std::nullopt},
                 {"65535", 65535},
                 {"65536", std::nullopt},
                 {"006112", std::nullopt},
                 {"06112", 6112},
                 {"-1", std::nullopt},
                 {"", std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_port_number(c.text), c.port);
    }
}

// What the bot could never reach is told apart from what a resolver may
// know: a dotted address out of range, a name no resolver accepts.
TEST(ServerEntry, PlausibleHostsAndThoseTriedInVain) {
    struct Case {
        std::string host;
        bool plausible;
    };
    // A label of 63 characters is accepted, and one of 64 is refused.
    const std::string label63(63, 'a');
    // Three 63-character labels, three dots and 61 characters make 253 in all. One more character
    // is refused, while a trailing dot is still accepted.
    const std::string name253 =
        label63 + "." + label63 + "." + label63 + "." + std::string(61, 'b');
    // Text of only digits and dots must be four decimal parts from 0 to 255 with no leading zero.
    // Other text is judged as a host name: labels of letters, digits and inner hyphens, none
    // empty, with one trailing dot allowed. An IPv6 address needs eight groups or a single "::",
    // with groups of one to four hex digits, an IPv4 tail only at the end and a non-empty zone
    // after '%'.
    const Case cases[] = {
        // dotted IPv4: four parts from 0 to 255
        {"127.0.0.1", true},
        {"0.0.0.0", true},
        {"255.255.255.255", true},
        {"999.999.999.999", false},
        {"256.1.1.1", false},
        {"1.2.3.256", false},
        {"1.2.3", false},  // the system would read it as 1.2.0.3
        {"1.2.3.4.5", false},
        {"1.2.3.4.", false},
        {"1..2.3", false},
        {"...", false},
        {".", false},
        {"12345", false},
        {"010.0.0.1", false},  // octal 8 to the system's conversion
        {"192.168.1.08", false},
        // host names
        {"chat.example.org", true},
        {"chat.example.org.", true},
        {"localhost", true},
        {"a", true},
        {"xn--bcher-kva.example", true},
        {"1.2.3.4a", true},  // not all digits: a name for the resolver
        {"my-host.example", true},
        {"-host.example", false},
        {"host-.example", false},
        {"chat..example.org", false},
        {".example.org", false},
        {"example.org..", false},
        {"under_score.example", false},
        {"space here", false},
        {"\"chat.example.org\"", false},
        {"chat.example.org/", false},
        {label63 + ".example", true},
        {label63 + "a.example", false},
        {name253, true},
        {name253 + ".", true},
        {name253 + "b", false},
        // IPv6 addresses, as they stand inside brackets or alone
        {"::1", true},
        {"::", true},
        {"fe80::1:2", true},
        {"2001:db8::7", true},
        {"2001:0db8:0000:0000:0000:0000:0000:0001", true},
        {"::ffff:192.0.2.1", true},
        {"64:ff9b::192.0.2.33", true},
        {"fe80::1%eth0", true},
        {"1:2:3:4:5:6:7:8", true},
        {"1:2:3:4:5:6:7", false},
        {"1:2:3:4:5:6:7:8:9", false},
        {"1:2:3:4:5:6:7::8", false},
        {"1::2::3", false},
        {":::", false},
        {"1:", false},
        {":1", false},
        {"12345::1", false},
        {"g::1", false},
        {"::ffff:256.0.2.1", false},
        {"1.2.3.4::", false},
        {"fe80::1%", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        // Each row runs on its own under SCOPED_TRACE, so a failure names its host.
        EXPECT_EQ(is_plausible_host(c.host), c.plausible);
    }
}

}  // namespace
}  // namespace channelbot

// SERVER entries: a host, with or without its own port, IPv4 or IPv6.

#include <gtest/gtest.h>

#include <string>

#include "net/server_address.h"

namespace channelbot {
namespace {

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
        std::optional<ServerAddress> parsed = parse_server_entry(c.entry);
        ASSERT_EQ(parsed.has_value(), c.ok);
        if (!parsed) continue;
        EXPECT_EQ(parsed->host, c.host);
        EXPECT_EQ(parsed->port, c.port);
    }
}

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

}  // namespace
}  // namespace channelbot

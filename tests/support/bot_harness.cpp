/*
 * Wires a ChannelBot onto fake services and drives it as the session loop would. The components
 * are built first and the driver is given a reference to them; the parsed config is then applied,
 * every configured server gets a fake host that stays open after its script, and the bot connects.
 * Each pass runs on_received, hands each line through the client's parser to on_event, then runs
 * between_passes and on_pass_end, in that order. Reading sent or shown output first ends any turn
 * a test left open.
 */
#include "support/bot_harness.h"

#include <cstdio>

namespace channelbot::testing {

BotHarness::BotHarness(std::string_view config_text) {
    // Built before the driver, which takes a reference to these parts and must not outlive them.
    parts = std::make_unique<BotParts>(fakes.services());
    bot = std::make_unique<ChannelBot>(fakes.services(), *parts);
    ConfigReadResult parsed = parse_config(config_text);
    bot->apply_config(parsed.config);
    FakeNetwork::Host host;
    host.close_after_script = false;
    // Without close_after_script off, each fake connection would close once its script ran out and
    // end the session under the test.
    for (const std::string& s : parts->config.connection.servers) fakes.network.hosts[s] = host;
    connect();
    // The connection itself may send or show something; clearing it here lets each test start from
    // empty output and no pauses.
    take_sent();
    take_console();
    fakes.sleeper.pauses.clear();
}

void BotHarness::line(std::string_view server_line) { pass({server_line}); }

void BotHarness::handle(std::string_view server_line) {
    bot->on_event(parts->client.read_line(server_line));
}

void BotHarness::run_session() { parts->client.run_session(*bot); }

bool BotHarness::connect() {
    const ConnectionSettings& settings = parts->config.connection;
    return parts->client.connect_next_server(settings.servers, settings.port);
}

void BotHarness::pass(std::initializer_list<std::string_view> server_lines) {
    // The lines of a pass come with a receive, as in the session loop.
    bot->on_received();
    for (std::string_view l : server_lines) handle(l);
    // As the session loop ends a pass: the safe point (where a reload asked
    // for meanwhile happens), then the save.
    bot->between_passes();
    bot->on_pass_end();
}

void BotHarness::end_turn_if_open() {
    // A non-empty outbox means a component wrote outside a pass; ending the turn here commits and
    // sends it before it is read.
    if (!parts->outbox.empty()) bot->on_pass_end();
}

void BotHarness::tick() {
    bot->on_tick();
    bot->between_passes();
    bot->on_pass_end();
}

std::string BotHarness::take_sent() {
    end_turn_if_open();
    std::string out;
    for (auto& c : fakes.network.connections) {
        out += c->sent;
        c->sent.clear();
    }
    return out;
}

std::string BotHarness::take_console() {
    end_turn_if_open();
    std::string out = std::move(fakes.console.output);
    // Cleared explicitly because a moved-from string is only valid, not guaranteed empty.
    fakes.console.output.clear();
    return out;
}

std::string BotHarness::database_file() const {
    auto it = fakes.files.files.find(kDatabaseFile);
    return it == fakes.files.files.end() ? std::string() : it->second;
}

std::string BotHarness::mail_file() const {
    auto it = fakes.files.files.find(kMailFile);
    return it == fakes.files.files.end() ? std::string() : it->second;
}

void BotHarness::enter_home_channel() {
    line("1007 CHANNEL \"" + parts->channel.home_channel_name() + "\"");
    take_sent();
    take_console();
}

void BotHarness::list_user(std::string_view name, std::uint32_t flags, std::string_view product) {
    char hex[16];
    // Four hex digits, padded: flags 2 gives "0002".
    std::snprintf(hex, sizeof hex, "%04X", flags);
    line("1001 USER " + std::string(name) + " " + hex + " [" + std::string(product) + "]");
}

void BotHarness::give_bot_ops() { line("1009 USER " + parts->session().own_name + " 0002"); }

UserRecord BotHarness::record_named(std::string_view main_nick, int status,
                                    std::initializer_list<std::string_view> other_nicks) const {
    UserRecord r;
    r.status = status;
    r.last_seen = fakes.clock.now;
    r.add_nick(main_nick);
    for (std::string_view n : other_nicks) r.add_nick(n);
    // Set after all nicks are added, so main_nick ends up the main nick whatever the other nicks
    // are.
    r.set_main_nick(main_nick);
    return r;
}

const UserRecord& BotHarness::add_record(UserRecord record) {
    // A record known from before, as if it had been read from the file.
    const UserRecord& added = parts->users().add_front(std::move(record));
    parts->store.count_as_stored();
    return added;
}

const UserRecord& BotHarness::add_record(std::string_view main_nick, int status,
                                         std::initializer_list<std::string_view> other_nicks) {
    return add_record(record_named(main_nick, status, other_nicks));
}

}  // namespace channelbot::testing

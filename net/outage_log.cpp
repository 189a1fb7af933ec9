/*
 * Tracks one outage and one connection at a time: failed() counts attempts and logs summaries at
 * doubling intervals, connected() tells of a connect, and still_connected() or connection_closed()
 * decide by the session's length whether the outage ended or gained a failed try. Spans use the
 * steady clock; the wall clock only gives the times shown.
 */
#include "net/outage_log.h"

#include <algorithm>

#include "base/text_format.h"

namespace channelbot {

namespace {

constexpr Ticks kFirstReportAfter = 60 * kTicksPerSecond;
constexpr Ticks kLongestReportInterval = 3600 * kTicksPerSecond;
constexpr Ticks kShortestSession = kShortestSessionSeconds * kTicksPerSecond;

std::string two_digits(unsigned value) {
    return std::string(1, static_cast<char>('0' + value / 10 % 10)) +
           static_cast<char>('0' + value % 10);
}

std::string clock_time(const CalendarTime& t) {
    return two_digits(t.hour) + ":" + two_digits(t.minute);
}

// "45 seconds", "30 minutes", "26 hours": how long an outage lasted, in
// the one unit that reads best, rounded down.
std::string span_words(Ticks span) {
    const Ticks seconds = span / kTicksPerSecond;
    const auto words = [](Ticks n, std::string_view one, std::string_view many) {
        return format_text("%u %s", {n, n == 1 ? one : many});
    };
    if (seconds < 60) return words(seconds, "second", "seconds");
    // 59 seconds reads "59 seconds", 7199 seconds "119 minutes", 7200 seconds "2 hours".
    if (seconds < 2 * 3600) return words(seconds / 60, "minute", "minutes");
    return words(seconds / 3600, "hour", "hours");
}

}  // namespace

OutageLog::OutageLog(Log& log, Clock& clock) : log_(log), clock_(clock) {}

std::string OutageLog::attempt_status(std::string_view host, std::uint16_t port) const {
    // The try number is the failed tries so far plus this one; with no outage it is always 1.
    if (!outage_) return format_text("Connecting to %s port %u (try 1)", {host, port});
    return format_text("No server since %s (try %u)",
                       {clock_time(outage_->began), outage_->tries + 1});
}

void OutageLog::failed(std::string_view reason) {
    const Ticks now = clock_.steady_ticks();
    // The first failure logs nothing here, since that attempt's own lines were shown, and sets the
    // first summary a minute later.
    if (!outage_) {
        outage_ = Outage{1,
                         clock_.local_time(clock_.now_ticks()),
                         now,
                         now + kFirstReportAfter,
                         kFirstReportAfter,
                         std::string(reason),
                         false};
        return;
    }
    ++outage_->tries;
    outage_->last_reason = reason;
    // After the first summary a minute in, the gaps double: 120, 240, 480, 960, 1920 seconds, then
    // 3600, as 3840 is capped to the hour.
    if (now < outage_->next_report) return;
    log_.log_line("Still no server: %u tries since %s (last: %s)\n", outage_->tries,
                  clock_time(outage_->began), outage_->last_reason);
    outage_->interval = std::min(2 * outage_->interval, kLongestReportInterval);
    outage_->next_report = now + outage_->interval;
}

bool OutageLog::connected(std::string_view shown, std::uint16_t port) {
    Connection connection{std::string(shown), port, clock_.steady_ticks(), true};
    if (!outage_) {
        log_.log_line("Connected to %s port %u\n", shown, port);
    } else if (!outage_->connect_told) {
        outage_->connect_told = true;
        log_.log_line("Connected to %s port %u after %u tries over %s\n", shown, port,
                      outage_->tries + 1, span_words(connection.since - outage_->began_steady));
    } else {
        // An earlier connect of this outage ended too soon, so this one stays silent until
        // still_connected() or its close finds that it lasted.
        connection.told = false;
    }
    connection_ = std::move(connection);
    return connection_->told;
}

void OutageLog::end_outage(const Connection& connection) {
    if (!outage_) return;
    // A connect told of at once needs no second line.
    if (!connection.told) {
        log_.log_line("Connected to %s port %u after %u tries over %s\n", connection.shown,
                      connection.port, outage_->tries + 1,
                      span_words(clock_.steady_ticks() - outage_->began_steady));
    }
    outage_.reset();
}

void OutageLog::still_connected() {
    if (!outage_ || !connection_) return;
    if (clock_.steady_ticks() - connection_->since < kShortestSession) return;
    end_outage(*connection_);
    connection_->told = true;
}

bool OutageLog::connection_closed(std::optional<std::string_view> reason) {
    if (!connection_) return false;
    const Connection connection = std::move(*connection_);
    connection_.reset();
    const Ticks lasted = clock_.steady_ticks() - connection.since;
    // A session that lasted ends the outage with its line; a short one the bot closed itself ends
    // it without any line.
    if (!reason || lasted >= kShortestSession) {
        // It lasted, or the bot ended it itself: the server answered.
        if (lasted >= kShortestSession) end_outage(connection);
        if (!reason) outage_.reset();
        return false;
    }
    // A short session the server closed becomes a failed try; with no outage, failed() starts one
    // with this as its first failure, so outage_ is set for the next line.
    failed(format_text("%s %s after connecting to %s port %u",
                       {*reason, span_words(lasted), connection.shown, connection.port}));
    // This connect was told of (in full, or as the outage's first): the next
    // are told of only once one lasts.
    outage_->connect_told = true;
    return true;
}

}  // namespace channelbot

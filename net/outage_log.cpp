#include "net/outage_log.h"

#include <algorithm>

namespace channelbot {

namespace {

constexpr Ticks kFirstReportAfter = 60 * kTicksPerSecond;
constexpr Ticks kLongestReportInterval = 3600 * kTicksPerSecond;

std::string two_digits(unsigned value) {
    return std::string(1, static_cast<char>('0' + value / 10 % 10)) +
           static_cast<char>('0' + value % 10);
}

}  // namespace

OutageLog::OutageLog(Log& log, Clock& clock) : log_(log), clock_(clock) {}

void OutageLog::failed(std::string_view reason) {
    const Ticks now = clock_.steady_ticks();
    if (!outage_) {
        outage_ = Outage{1, clock_.local_time(clock_.now_ticks()), now + kFirstReportAfter,
                         kFirstReportAfter, std::string(reason)};
        return;
    }
    ++outage_->tries;
    outage_->last_reason = reason;
    if (now < outage_->next_report) return;
    log_.log_line("Still no server: %u tries since %s:%s (last: %s)\n", outage_->tries,
                  two_digits(outage_->began.hour), two_digits(outage_->began.minute),
                  outage_->last_reason);
    outage_->interval = std::min(2 * outage_->interval, kLongestReportInterval);
    outage_->next_report = now + outage_->interval;
}

void OutageLog::connected(std::string_view shown, std::uint16_t port) {
    if (!outage_) {
        log_.log_line("Connected to %s port %u\n", shown, port);
        return;
    }
    log_.log_line("Connected to %s port %u after %u tries\n", shown, port, outage_->tries + 1);
    outage_.reset();
}

}  // namespace channelbot

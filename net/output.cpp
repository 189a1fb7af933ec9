#include "net/output.h"

namespace channelbot {

namespace {

constexpr std::uint32_t kPauseBaseMs = 1500;
constexpr std::uint32_t kPausePerByteMs = 25;

}  // namespace

Output::Output(Log& log, Sleeper& sleeper, Network& network, const StopSignal& stop)
    : log_(log), sleeper_(sleeper), network_(network), stop_(stop) {}

void Output::set_socket(SocketHandle sock) { sock_ = sock; }

void Output::reset_line() { line_bytes_sent_ = 0; }

std::string Output::wire_piece(std::string_view text, std::size_t line_bytes_sent,
                               bool& completes_line) {
    // A line reaches the server as at most kMaxServerLineBytes bytes, its
    // line end included, however many pieces it was sent in. Cutting before
    // the line end (never the line end itself) keeps the next line from
    // being glued onto this one.
    const std::size_t lf = text.find('\n');
    completes_line = lf != std::string_view::npos;
    std::string piece;
    if (completes_line) {
        const bool crlf = lf > 0 && text[lf - 1] == '\r';
        const std::string_view line_end = crlf ? "\r\n" : "\n";
        std::string_view body = text.substr(0, crlf ? lf - 1 : lf);
        const std::size_t room = kMaxServerLineBytes - line_end.size();
        const std::size_t left = line_bytes_sent < room ? room - line_bytes_sent : 0;
        piece.assign(body.substr(0, left));
        piece.append(line_end);
    } else {
        const std::size_t room = kMaxServerLineBytes - 2;  // keep space for CR LF
        const std::size_t left = line_bytes_sent < room ? room - line_bytes_sent : 0;
        piece.assign(text.substr(0, left));
    }
    return piece;
}

std::uint32_t Output::pause_ms(int pending_bytes) {
    return static_cast<std::uint32_t>(pending_bytes) * kPausePerByteMs + kPauseBaseMs;
}

bool Output::send_text(const std::string& text, Echo echo) {
    return send_piece(Piece{text, echo, std::nullopt});
}

bool Output::send_line(OutLine line) {
    if (line.wire.empty()) {
        log_.show(line.shown);
        return true;
    }
    return send_piece(
        Piece{std::move(line.wire), Echo::console_and_log, std::move(line.shown), line.reports});
}

bool Output::send_piece(Piece p) {
    if (stop_.received() != 0) return false;
    if (p.reports && !in_before_report_) {
        in_before_report_ = true;
        for (ReportBarrier* barrier : barriers_) barrier->save_before_report();
        in_before_report_ = false;
    }
    const std::string& text = p.text;
    // Without a shown form, formats and arguments are one text here: line
    // ends are kept as the server gets them, every other control byte is
    // escaped.
    if (p.echo == Echo::console_and_log)
        log_.show(p.shown ? *p.shown : escape_controls(text, LineEnds::keep));

    bool completes_line = false;
    const std::string piece = wire_piece(text, line_bytes_sent_, completes_line);

    if (sock_ == kNoSocket) return false;
    if (!piece.empty()) {
        long accepted = network_.send(sock_, piece.data(), piece.size());
        if (accepted < 0) return false;
        pending_output_bytes_ += static_cast<int>(piece.size());
        line_bytes_sent_ += piece.size();
    }
    if (completes_line) {
        sleeper_.sleep_ms(pause_ms(pending_output_bytes_));
        pending_output_bytes_ = 0;
        line_bytes_sent_ = 0;
    }
    return true;
}

std::uint32_t Output::pause_after(const OutLine& line) const {
    if (line.wire.empty()) return 0;
    bool completes_line = false;
    const std::string piece = wire_piece(line.wire, line_bytes_sent_, completes_line);
    return completes_line ? pause_ms(pending_output_bytes_ + static_cast<int>(piece.size())) : 0;
}

}  // namespace channelbot

/*
 * Turns the text of a chat script into a list of steps, or into an error naming the first bad
 * line. parse_script cuts the text at each newline and hands each piece, numbered from 1, to a
 * LineParser. The parser strips a trailing CR and leading blanks, skips blank and "#" lines, and
 * looks the first word up in the keyword table. parse_arguments then checks and stores the
 * operands that command needs. Waits are held to a one-hour bound here, and replay files are read
 * during parsing, so a missing file is a script error.
 */
#include "tools/chatsim/script.h"

#include <arpa/inet.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace channelbot::chatsim {

namespace {

// Longest wait a script may ask for in one line; a typo such as `pause
// 150000000` should be an error, not a hung test.
constexpr double kMaxSeconds = 3600;

// Maps a command word, without any "/SECONDS" suffix, to its operation; the match is exact and
// case-sensitive, so "Expect" is an unknown command.
struct Keyword {
    std::string_view word;
    Op op;
};

constexpr Keyword kKeywords[] = {
    {"accept", Op::accept}, {"noaccept", Op::noaccept}, {"login", Op::login},
    {"send", Op::send},     {"raw", Op::raw},           {"replay", Op::replay},
    {"expect", Op::expect}, {"forbid", Op::forbid},     {"pause", Op::pause},
    {"close", Op::close},   {"silent", Op::silent},     {"timeout", Op::timeout},
    {"note", Op::note},     {"end", Op::end},
};

// Only space and tab separate words; any other whitespace stays inside a word.
bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Used for note text, replay file names and the copy of the line kept for messages, but never for
// send text, whose trailing blanks are sent.
std::string_view trim(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

// Runs of blanks count as one separator and empty pieces are dropped, so "  5   stay " gives two
// words and an all-blank text gives none.
std::vector<std::string_view> split_words(std::string_view s) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && is_blank(s[i])) ++i;
        std::size_t start = i;
        while (i < s.size() && !is_blank(s[i])) ++i;
        if (i > start) words.push_back(s.substr(start, i - start));
    }
    return words;
}

// Only a word that strtod reads completely as a finite number above 0 and at most kMaxSeconds
// passes: "2.5" gives 2.5, while "0", "5s", "1e9" and an empty word give nullopt.
std::optional<double> parse_seconds(std::string_view word) {
    std::string text(word);
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    // Cleared first so that a range error from this call, such as on "1e999", is not mixed up with
    // an earlier errno value.
    errno = 0;
    double value = std::strtod(text.c_str(), &end);
    if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    if (value <= 0 || value > kMaxSeconds) return std::nullopt;
    return value;
}

bool is_loopback_address(std::string_view text) {
    in_addr address{};
    if (inet_pton(AF_INET, std::string(text).c_str(), &address) != 1) return false;
    return (ntohl(address.s_addr) >> 24) == 127;
}

// nullopt only when the file cannot be opened; an empty file gives an empty string and is
// accepted.
std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Keeps references to the base folder and the caller's error string, so both must outlive the
// parser; number_ is updated on each parse so that every fault names its line.
class LineParser {
  public:
    LineParser(const std::filesystem::path& base_dir, std::string& error)
        : base_dir_(base_dir), error_(error) {}

    // False on a fault (error_ set); true otherwise, with `step` unset for a
    // line that holds no step.
    bool parse(std::string_view line, int number, std::optional<Step>& step);

  private:
    bool fail(std::string_view why) {
        error_ = "line " + std::to_string(number_) + ": " + std::string(why);
        return false;
    }
    bool parse_arguments(Step& step, std::string_view text);

    const std::filesystem::path& base_dir_;
    std::string& error_;
    int number_ = 0;
};

bool LineParser::parse(std::string_view line, int number, std::optional<Step>& step) {
    number_ = number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // a script saved with CR LF
    std::string_view content = line;
    while (!content.empty() && is_blank(content.front())) content.remove_prefix(1);
    // Blank and comment lines succeed with step left unset, so parse_script moves on without a
    // step or an error.
    if (content.empty() || content.front() == '#') return true;

    std::size_t word_end = 0;
    while (word_end < content.size() && !is_blank(content[word_end])) ++word_end;
    std::string_view word = content.substr(0, word_end);
    const std::string_view written_word = word;
    // Text arguments start after the one blank that ends the keyword, so
    // further blanks are part of what is sent or expected.
    std::string_view text = word_end < content.size() ? content.substr(word_end + 1) : "";

    // `expect/5` and `login/20`: a time-out for this line alone.
    std::optional<double> line_timeout;
    // "expect/5" gives expect with a 5 s time-out, while "expect/" or "expect/0" fails because
    // parse_seconds rejects the empty or zero part. Which commands may carry a suffix is checked
    // only once the command is known, so "foo/5" is reported as unknown.
    if (std::size_t slash = word.find('/'); slash != std::string_view::npos) {
        line_timeout = parse_seconds(word.substr(slash + 1));
        if (!line_timeout) return fail("bad time-out in '" + std::string(word) + "'");
        word = word.substr(0, slash);
    }

    const Keyword* keyword = nullptr;
    for (const Keyword& k : kKeywords) {
        if (k.word == word) keyword = &k;
    }
    if (!keyword) return fail("unknown command '" + std::string(word) + "'");

    Step made;
    made.op = keyword->op;
    made.line_number = number;
    made.source = std::string(trim(line));
    if (line_timeout) {
        if (made.op != Op::expect && made.op != Op::login) {
            return fail("only expect and login take a /SECONDS time-out");
        }
        made.seconds = line_timeout;
    }
    if (!parse_arguments(made, text)) return false;
    // Rebuilt only after parse_arguments has accepted both words; "login/20 bot pw1" is kept as
    // "login/20 bot ********".
    if (made.op == Op::login) {
        // Messages repeat the step's line; the password stays out of them.
        made.source = std::string(written_word) + " " + made.name + " ********";
    }
    step = std::move(made);
    return true;
}

bool LineParser::parse_arguments(Step& step, std::string_view text) {
    std::vector<std::string_view> words = split_words(text);
    std::string why;
    switch (step.op) {
        case Op::accept:
            if (words.size() > 2) return fail("usage: accept [SECONDS] [ADDRESS]");
            for (std::string_view w : words) {
                if (auto s = parse_seconds(w); s && !step.seconds) {
                    step.seconds = s;
                } else if (is_loopback_address(w) && step.address.empty()) {
                    step.address = std::string(w);
                } else {
                    return fail("accept: '" + std::string(w) +
                                "' is neither a time in seconds nor a 127.x.x.x address");
                }
            }
            // With this default, every accept step carries a time.
            if (!step.seconds) step.seconds = kDefaultAcceptSeconds;
            return true;
        case Op::noaccept:
        case Op::timeout:
            if (words.size() != 1 || !(step.seconds = parse_seconds(words[0]))) {
                return fail(
                    "usage: " + std::string(step.op == Op::timeout ? "timeout" : "noaccept") +
                    " SECONDS");
            }
            return true;
        case Op::silent:
            if (words.empty() || words.size() > 2 || !(step.seconds = parse_seconds(words[0]))) {
                return fail("usage: silent SECONDS [hangup|stay]");
            }
            if (words.size() == 2) {
                if (words[1] == "hangup") {
                    step.demand = SilentDemand::hangup;
                } else if (words[1] == "stay") {
                    step.demand = SilentDemand::stay;
                } else {
                    return fail("silent: the demand is 'hangup' or 'stay'");
                }
            }
            return true;
        case Op::login:
            // Exactly two words, so neither the name nor the password can contain a blank.
            if (words.size() != 2) return fail("usage: login NAME PASSWORD");
            step.name = std::string(words[0]);
            step.password = std::string(words[1]);

            return true;
        case Op::send:
            // Everything after the blank that ends the keyword, trailing blanks included; an empty
            // text is allowed.
            step.bytes = std::string(text);
            return true;
        case Op::note:
            step.bytes = std::string(trim(text));
            return true;
        case Op::raw: {
            auto bytes = decode_escapes(text, why);
            if (!bytes) return fail("raw: " + why);
            if (bytes->empty()) return fail("raw: nothing to send");
            step.bytes = std::move(*bytes);
            return true;
        }
        case Op::replay: {
            std::string_view name = trim(text);
            if (name.empty()) return fail("usage: replay FILE");
            std::filesystem::path path(name);
            // A relative name is joined to the script's folder rather than the working directory,
            // and the bytes are taken now, so later edits to the file do not reach the run.
            if (path.is_relative()) path = base_dir_ / path;
            auto bytes = read_whole_file(path);
            if (!bytes) return fail("replay: cannot read " + path.string());
            step.bytes = std::move(*bytes);
            return true;
        }
        case Op::expect:
        case Op::forbid:
            if (text.empty()) {
                // An empty pattern would only match an empty line: almost
                // always a forgotten argument.
                return fail("usage: " + std::string(step.op == Op::expect ? "expect" : "forbid") +
                            " PATTERN");
            }
            step.pattern = LinePattern::parse(text, why);
            if (!step.pattern) return fail(why);
            return true;
        case Op::pause: {
            if (words.size() != 1) return fail("usage: pause MILLISECONDS");
            char* end = nullptr;
            std::string number(words[0]);
            long ms = std::strtol(number.c_str(), &end, 10);
            // Unlike parse_seconds, zero is allowed. "+5" passes, but "-5", "5ms" and anything
            // above 3600000 fail. An overflowing number becomes LONG_MAX and fails as well.
            if (end != number.c_str() + number.size() || ms < 0 || ms > kMaxSeconds * 1000) {
                return fail("pause: a whole number of milliseconds up to 3600000");
            }
            step.millis = static_cast<int>(ms);
            return true;
        }
        case Op::close:
        case Op::end:
            if (!words.empty()) return fail("this command takes no arguments");
            return true;
    }
    return fail("unhandled command");
}

}  // namespace

// Line numbers count every newline-separated piece, blank and comment lines included, so a final
// newline adds no extra line and an empty text gives an empty script.
std::optional<Script> parse_script(std::string_view text, const std::filesystem::path& base_dir,
                                   std::string& error) {
    Script script;
    LineParser parser(base_dir, error);
    int number = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::optional<Step> step;
        // The first faulty line ends parsing, and the steps gathered so far are dropped.
        if (!parser.parse(text.substr(start, end - start), ++number, step)) return std::nullopt;
        if (step) script.steps.push_back(std::move(*step));
        start = end + 1;
    }
    return script;
}

}  // namespace channelbot::chatsim

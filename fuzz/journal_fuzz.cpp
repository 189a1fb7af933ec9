// Any journal text: the cases and hours read from it must write out to a
// text that reads back as the same cases and hours. And any run of full
// disks while cases are appended: the file must hold every case once, and
// nothing a reader could take for a case that was not made.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/log.h"
#include "db/activity_journal_file.h"
#include "db/journal_field.h"
#include "db/moderation_journal.h"
#include "db/moderation_journal_file.h"
#include "support/fakes.h"

namespace {

using namespace channelbot;

void check_skips(const std::vector<SkippedLine>& skipped) {
    std::size_t last = 0;
    for (const SkippedLine& s : skipped) {
        if (s.reason.empty() || s.line_number <= last) std::abort();
        last = s.line_number;
    }
}

void round_trip_cases(std::string_view input) {
    std::vector<ModerationCase> first;
    check_skips(parse_moderation_journal(input, first));
    std::string text;
    for (const ModerationCase& c : first) {
        const std::string line = format_moderation_case(c);
        // One line, six fields.
        if (line.find('\n') != line.size() - 1) std::abort();
        if (std::count(line.begin(), line.end(), '\t') != 5) std::abort();
        text += line;
    }
    std::vector<ModerationCase> second;
    if (!parse_moderation_journal(text, second).empty()) std::abort();
    if (second != first) std::abort();
}

void round_trip_hours(std::string_view input) {
    std::vector<ActivityHour> first;
    check_skips(parse_activity_journal(input, first));
    std::string text;
    for (const ActivityHour& h : first) text += format_activity_hour(h);
    std::vector<ActivityHour> second;
    if (!parse_activity_journal(text, second).empty()) std::abort();
    if (second != first) std::abort();
}

// Cases appended through disks that fill and empty as the input says.
void appends_survive_full_disks(std::string_view input) {
    testing::MemoryFileSystem files;
    testing::FakeClock clock;
    testing::FakeConsole console;
    Log log(console, files, clock);
    ModerationJournal journal(files, log);
    if (journal.load() != LoadResult::loaded) std::abort();
    std::vector<std::string> reasons;
    for (std::size_t i = 0; i < input.size() && i < 64; ++i) {
        const auto b = static_cast<unsigned char>(input[i]);
        std::string reason(b % 40, static_cast<char>('a' + b % 26));
        if (b % 5 == 0) reason += "\t\\\n";
        reasons.push_back(reason);
        journal.record(ModerationAction::kick, ModerationActor::user("Zed"), "bob", reason,
                       testing::kTestEpoch);
        if (b % 3 == 0) {
            files.append_space.reset();
        } else {
            files.append_space = (b * 7u) % 160u;
        }
        if (b % 11 == 0) files.failing_syncs = 1;
        (void)journal.commit();
    }
    files.append_space.reset();
    files.failing_syncs = 0;
    if (!journal.commit() || journal.pending()) std::abort();
    std::vector<ModerationCase> read;
    for (const SkippedLine& s : parse_moderation_journal(files.files["moderation.txt"], read)) {
        if (s.reason != kMarkedCutShort) std::abort();
    }
    if (read.size() != reasons.size()) std::abort();
    for (std::size_t i = 0; i < read.size(); ++i) {
        if (read[i].number != i + 1 || read[i].reason != reasons[i]) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    round_trip_cases(input);
    round_trip_hours(input);
    appends_survive_full_disks(input);
    return 0;
}

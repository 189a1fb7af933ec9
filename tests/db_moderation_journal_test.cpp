// moderation.txt: the line format, and the journal that numbers cases,
// appends them in one flushed append per commit and never loses one to a
// full disk.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/log.h"
#include "db/journal_field.h"
#include "db/moderation_journal.h"
#include "db/moderation_journal_file.h"
#include "platform/calendar.h"
#include "support/fakes.h"

namespace channelbot {
namespace {

using testing::FakeClock;
using testing::FakeConsole;
using testing::MemoryFileSystem;

// A whole-minute UTC time shared by the cases, so the expected lines can spell it out.
const Ticks kAt = utc_ticks(CalendarTime{2026, 12, 12, 21, 37, 0});

// The arguments follow the written field order: number, time, action, actor, target, reason.
ModerationCase a_case(std::uint64_t number, ModerationAction action, ModerationActor by,
                      std::string target, std::string reason) {
    return ModerationCase{number, kAt, action, std::move(by), std::move(target), std::move(reason)};
}

// Each case is one line of six tab-parted fields, ended by LF, and must parse back to an equal
// case. A rule actor is written as "(bot)", a raw blank and the rule's name, while a user's name
// has its blanks escaped, so a user called "(bot) TAGBAN" reads back as a user. An empty target or
// reason leaves an empty field, not a missing one.
TEST(ModerationJournalFile, OneCaseALineWithEveryFieldInPlace) {
    struct Case {
        const char* label;
        ModerationCase c;
        std::string line;
    };
    const Case cases[] = {
        {"a ban by an operator",
         a_case(17, ModerationAction::ban, ModerationActor::user("Zed"), "spammer",
                "advertising gold"),
         "17\t2026-12-12T21:37:00Z\tban\tZed\tspammer\tadvertising gold\n"},
        {"the bot on its own, with the rule that fired",
         a_case(18, ModerationAction::tag_ban, ModerationActor::rule("TAGBAN"), "bad[xy]", "[XY]"),
         "18\t2026-12-12T21:37:00Z\ttag ban\t(bot) TAGBAN\tbad[xy]\t[XY]\n"},
        {"a user named like the bot cannot pass for it",
         a_case(19, ModerationAction::kick, ModerationActor::user("(bot) TAGBAN"), "x", ""),
         "19\t2026-12-12T21:37:00Z\tkick\t(bot)\\x20TAGBAN\tx\t\n"},
        {"hostile bytes stay in their field",
         a_case(20, ModerationAction::ban, ModerationActor::user("Zed"), "<b>x</b>&amp;\x9B",
                "tab\there\nM [0 0] *forged"),
         "20\t2026-12-12T21:37:00Z\tban\tZed\t<b>x</b>&amp;\\x9B\ttab\\x09here\\x0AM [0 0] "
         "*forged\n"},
        {"a reload has no target",
         a_case(21, ModerationAction::reload, ModerationActor::user("Zed"), "", ""),
         "21\t2026-12-12T21:37:00Z\treload\tZed\t\t\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(format_moderation_case(c.c), c.line);
        std::vector<ModerationCase> read;
        EXPECT_TRUE(parse_moderation_journal(c.line, read).empty());
        ASSERT_EQ(read.size(), 1u);
        EXPECT_EQ(read[0], c.c);
    }
}

// Every index below kModerationActionCount is cast to an action, so each enum value needs a word
// that moderation_action_from_word maps back; actions of two words are written with a blank.
TEST(ModerationJournalFile, EveryActionHasAWordThatReadsBack) {
    for (std::size_t i = 0; i < kModerationActionCount; ++i) {
        const auto action = static_cast<ModerationAction>(i);
        EXPECT_EQ(moderation_action_from_word(moderation_action_word(action)), action) << i;
    }
    EXPECT_EQ(moderation_action_word(ModerationAction::meeting_kick), "meeting kick");
    EXPECT_EQ(moderation_action_word(ModerationAction::account_merge), "account merge");
}

TEST(ModerationJournalFile, DamagedLinesAreSkippedWithTheirReasonNeverRead) {
    const std::string good = "1\t2026-12-12T21:37:00Z\tkick\tZed\tbob\t\n";
    struct Case {
        const char* label;
        std::string line;
        std::string_view reason;
    };
    const Case cases[] = {
        {"five fields", "2\t2026-12-12T21:37:00Z\tkick\tZed\tbob\n",
         "not six fields parted by tabs"},
        {"seven fields", "2\t2026-12-12T21:37:00Z\tkick\tZed\tbob\tx\ty\n",
         "not six fields parted by tabs"},
        {"no number", "x\t2026-12-12T21:37:00Z\tkick\tZed\tbob\t\n", "no case number"},
        {"case 0", "0\t2026-12-12T21:37:00Z\tkick\tZed\tbob\t\n", "no case number"},
        {"a local time", "2\t2026-12-12 21:37:00\tkick\tZed\tbob\t\n",
         "no UTC time such as 2026-12-12T21:37:00Z"},
        {"an unknown action", "2\t2026-12-12T21:37:00Z\tslap\tZed\tbob\t\n",
         "no action the bot knows"},
        {"nobody did it", "2\t2026-12-12T21:37:00Z\tkick\t\tbob\t\n", "nobody in the by field"},
        {"a broken escape", "2\t2026-12-12T21:37:00Z\tkick\tZed\tbo\\b\t\n",
         "a control byte or a broken escape in a field"},
        {"a line marked cut short", "2\t2026-12-12T21:37:00Z\tkick\tZed\tbob\tcal\t\\(cut short)\n",
         kMarkedCutShort},
        {"a last line without its line end", "2\t2026-12-12T21:37:00Z\tkick\tZed\tbob\tcalm",
         kNoLineEnd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<ModerationCase> read;
        const std::vector<SkippedLine> skipped = parse_moderation_journal(good + c.line, read);
        ASSERT_EQ(skipped.size(), 1u);
        EXPECT_EQ(skipped[0].line_number, 2u);
        EXPECT_EQ(skipped[0].reason, c.reason);
        ASSERT_EQ(read.size(), 1u);
        EXPECT_EQ(read[0].number, 1u);
    }
}

// A journal in a folder of memory, with the log it writes to.
struct Journal {
    MemoryFileSystem files;
    FakeClock clock;
    FakeConsole console;
    Log log{console, files, clock};
    ModerationJournal journal{files, log};
    // Direct access to moderation.txt's contents, used to seed the file before load and to inspect
    // it after a commit.
    std::string& file() { return files.files["moderation.txt"]; }
};

// record() numbers and buffers a case and returns its number; commit() writes every waiting line
// in one durable append and syncs all of the file's bytes. The extra ticks on the first case still
// write 21:37:00, since the time is kept to the second.
TEST(ModerationJournal, CasesReachTheFileOnlyAtTheCommitInOneFlushedAppend) {
    Journal j;
    ASSERT_EQ(j.journal.load(), LoadResult::loaded);
    EXPECT_EQ(j.journal.next_case_number(), 1u);
    EXPECT_EQ(j.journal.record(ModerationAction::ban, ModerationActor::user("Zed"), "spammer",
                               "gold", kAt + 4'000'000),
              1u);
    EXPECT_EQ(j.journal.record(ModerationAction::kick, ModerationActor::rule("TIMEKICK"), "idler",
                               "", kAt),
              2u);
    EXPECT_TRUE(j.journal.pending());
    EXPECT_FALSE(j.files.exists("moderation.txt")) << "nothing is written before the commit";
    EXPECT_EQ(j.journal.unsaved_lines(),
              "1\t2026-12-12T21:37:00Z\tban\tZed\tspammer\tgold\n"
              "2\t2026-12-12T21:37:00Z\tkick\t(bot) TIMEKICK\tidler\t\n");

    ASSERT_TRUE(j.journal.commit());
    EXPECT_EQ(j.file(),
              "1\t2026-12-12T21:37:00Z\tban\tZed\tspammer\tgold\n"
              "2\t2026-12-12T21:37:00Z\tkick\t(bot) TIMEKICK\tidler\t\n");
    EXPECT_EQ(j.files.operations, (std::vector<std::string>{"append durably moderation.txt"}));
    EXPECT_EQ(j.files.synced_bytes["moderation.txt"], j.file().size());
    EXPECT_FALSE(j.journal.pending());
    EXPECT_TRUE(j.journal.unsaved_lines().empty());
    // A commit with nothing waiting writes nothing.
    EXPECT_TRUE(j.journal.commit());
    EXPECT_EQ(j.files.operations.size(), 1u);
}

// The next number is one above the highest on file, not above the last line or the count: 7, 12
// and 9 give 13. A damaged line is logged with its line number and left in the file.
TEST(ModerationJournal, NumbersGoOnAfterTheHighestOnFileAndDamageIsReportedAndKept) {
    Journal j;
    j.file() =
        "7\t2026-12-12T21:00:00Z\tban\tZed\ta\t\n"
        "garbage\n"
        "12\t2026-12-12T21:01:00Z\tunban\tZed\ta\t\n"
        "9\t2026-12-12T21:02:00Z\tkick\tZed\tb\t\n";
    const std::string before = j.file();
    ASSERT_EQ(j.journal.load(), LoadResult::loaded);
    EXPECT_EQ(j.journal.next_case_number(), 13u);
    EXPECT_EQ(j.console.output,
              "Skipped damaged line 2 of moderation.txt (not six fields parted by tabs)\n");
    EXPECT_EQ(j.file(), before) << "a journal is never rewritten";
}

// load reports a last line with no LF and does not count its number, so case 2 is handed out
// again. The next commit first ends the cut line with a tab and the cut-short mark, so the new
// case starts on a line of its own.
TEST(ModerationJournal, ALastLineACrashCutShortIsMarkedBeforeTheNextCase) {
    Journal j;
    j.file() = "1\t2026-12-12T21:00:00Z\tban\tZed\ta\t\n2\t2026-12-12T21:01:00Z\tkick\tZed\tb\tcal";
    ASSERT_EQ(j.journal.load(), LoadResult::loaded);
    EXPECT_EQ(j.console.output,
              "Skipped damaged line 2 of moderation.txt (no line end: cut short by a crash or a "
              "full disk)\n");
    EXPECT_EQ(j.journal.next_case_number(), 2u) << "the cut case never counted";
    j.journal.record(ModerationAction::kick, ModerationActor::user("Zed"), "b", "calm", kAt);
    ASSERT_TRUE(j.journal.commit());
    EXPECT_EQ(j.file(),
              "1\t2026-12-12T21:00:00Z\tban\tZed\ta\t\n"
              "2\t2026-12-12T21:01:00Z\tkick\tZed\tb\tcal\t\\(cut short)\n"
              "2\t2026-12-12T21:37:00Z\tkick\tZed\tb\tcalm\n");

    // Read again: the marked line is skipped without a new warning.
    Journal again;
    again.file() = j.file();
    ASSERT_EQ(again.journal.load(), LoadResult::loaded);
    EXPECT_EQ(again.console.output, "");
    // The marked line is skipped without a warning, and the new case 2 is the highest, so
    // numbering goes on at 3.
    EXPECT_EQ(again.journal.next_case_number(), 3u);
}

// With room for the first line and ten bytes more, the first case counts as saved and only the
// second stays unsaved. While the disk is full a commit writes nothing more; once there is space,
// it marks the partial line cut short and appends the second case whole.
TEST(ModerationJournal, AFullDiskLosesNoCaseAndGluesNoLines) {
    Journal j;
    ASSERT_EQ(j.journal.load(), LoadResult::loaded);
    const std::string first = "1\t2026-12-12T21:37:00Z\tban\tZed\tspammer\tgold\n";
    j.journal.record(ModerationAction::ban, ModerationActor::user("Zed"), "spammer", "gold", kAt);
    j.journal.record(ModerationAction::kick, ModerationActor::user("Zed"), "bob", "calm", kAt);

    // The disk takes the first case and part of the second.
    j.files.append_space = first.size() + 10;
    EXPECT_FALSE(j.journal.commit());
    EXPECT_TRUE(j.journal.failing());
    EXPECT_EQ(j.journal.unsaved_lines(), "2\t2026-12-12T21:37:00Z\tkick\tZed\tbob\tcalm\n");
    // Nothing at all while it stays full.
    EXPECT_FALSE(j.journal.commit());
    EXPECT_EQ(j.file(), first + "2\t2026-12-");

    j.files.append_space.reset();
    ASSERT_TRUE(j.journal.commit());
    EXPECT_FALSE(j.journal.failing());
    // The run of failures is told once, and its end.
    EXPECT_EQ(j.console.output, "Couldn't write moderation.txt!!\nmoderation.txt written again\n");
    EXPECT_EQ(j.file(), first +
                            "2\t2026-12-\t\\(cut short)\n"
                            "2\t2026-12-12T21:37:00Z\tkick\tZed\tbob\tcalm\n");
    std::vector<ModerationCase> read;
    const std::vector<SkippedLine> skipped = parse_moderation_journal(j.file(), read);
    ASSERT_EQ(read.size(), 2u) << "each case once";
    EXPECT_EQ(read[1].reason, "calm");
    ASSERT_EQ(skipped.size(), 1u);
    // The fragment has only three fields, yet its reason is the cut-short mark, so the mark is
    // checked before the field count.
    EXPECT_EQ(skipped[0].reason, kMarkedCutShort);
}

// The append succeeds but the sync fails, so commit reports false and pending stays true while the
// line counts as written; the retry only syncs, and the line appears once.
TEST(ModerationJournal, AFlushTheDiskRefusedIsDoneAgainWithoutWritingTheCasesTwice) {
    Journal j;
    ASSERT_EQ(j.journal.load(), LoadResult::loaded);
    j.journal.record(ModerationAction::promote, ModerationActor::user("Zed"), "bob", "", kAt);
    j.files.failing_syncs = 1;
    EXPECT_FALSE(j.journal.commit()) << "not on disk: nobody may be told yet";
    EXPECT_TRUE(j.journal.pending());
    EXPECT_EQ(j.journal.unsaved_lines(), "") << "the line is in the file already";
    ASSERT_TRUE(j.journal.commit());
    EXPECT_EQ(j.file(), "1\t2026-12-12T21:37:00Z\tpromote\tZed\tbob\t\n");
    EXPECT_EQ(j.files.synced_bytes["moderation.txt"], j.file().size());
}

// After load finds the file unreadable or not a regular file, commit refuses without a single file
// operation, and start_refusal gives the matching stop message for each result.
TEST(ModerationJournal, AFileThatCannotBeReadIsNeverAppendedTo) {
    for (bool fifo : {false, true}) {
        SCOPED_TRACE(fifo ? "a FIFO" : "unreadable");
        Journal j;
        if (fifo) {
            j.files.not_regular.insert("moderation.txt");
        } else {
            j.files.unreadable.insert("moderation.txt");
        }
        EXPECT_EQ(j.journal.load(), fifo ? LoadResult::not_regular : LoadResult::unreadable);
        j.journal.record(ModerationAction::ban, ModerationActor::user("Zed"), "x", "", kAt);
        EXPECT_FALSE(j.journal.commit());
        EXPECT_TRUE(j.files.operations.empty());
        EXPECT_EQ(start_refusal(fifo ? LoadResult::not_regular : LoadResult::unreadable,
                                kModerationJournalNames),
                  fifo ? "moderation.txt is not a regular file; stopping so that it is not "
                         "overwritten"
                       : "moderation.txt exists but cannot be read; stopping so that it is not "
                         "overwritten");
    }
}

// latest_for matches the target in any case, returns at most n cases newest first and includes
// cases recorded but not yet committed. For "bob" and 3 it gives the waiting "four", then cases 4
// and 3, and leaves out alice's case 2.
TEST(ModerationJournal, TheLatestCasesOfANameNewestFirstWaitingOnesIncluded) {
    Journal j;
    j.file() =
        "1\t2026-12-10T10:00:00Z\tkick\tZed\tBob\tone\n"
        "2\t2026-12-10T11:00:00Z\tkick\tZed\talice\tnot bob\n"
        "3\t2026-12-10T12:00:00Z\tban\tZed\tBOB\ttwo\n"
        "4\t2026-12-10T13:00:00Z\tunban\tZed\tbob\tthree\n";
    ASSERT_EQ(j.journal.load(), LoadResult::loaded);
    j.journal.record(ModerationAction::demote, ModerationActor::user("Zed"), "bOb", "four", kAt);
    const auto latest = j.journal.latest_for("bob", 3);
    ASSERT_TRUE(latest.has_value());
    std::vector<std::string> reasons;
    for (const ModerationCase& c : *latest) reasons.push_back(c.reason);
    EXPECT_EQ(reasons, (std::vector<std::string>{"four", "three", "two"}));
    EXPECT_EQ(j.journal.latest_for("nobody", 5)->size(), 0u);

    // Once the file cannot be read, latest_for gives nullopt rather than a partial list, so its
    // answer depends on reading the file when it is called.
    j.files.unreadable.insert("moderation.txt");
    EXPECT_EQ(j.journal.latest_for("bob", 5), std::nullopt);
}

// Of the 25 damaged lines, the first ten are reported one by one and the other 15 share a single
// summary line.
TEST(ModerationJournal, ManyDamagedLinesCannotFloodTheLog) {
    Journal j;
    for (int i = 0; i < 25; ++i) j.file() += "garbage\n";
    ASSERT_EQ(j.journal.load(), LoadResult::loaded);
    std::string expected;
    for (int line = 1; line <= 10; ++line) {
        expected += "Skipped damaged line " + std::to_string(line) +
                    " of moderation.txt (not six fields parted by tabs)\n";
    }
    expected += "Skipped 15 more damaged lines of moderation.txt; they stay in the file\n";
    EXPECT_EQ(j.console.output, expected);
}

}  // namespace
}  // namespace channelbot

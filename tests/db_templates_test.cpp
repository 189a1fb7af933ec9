/*
 * Tests the bot's message templates. expand_template fills %name, %bot, %chan, numbered slots and
 * %rest from a TemplateContext. capture_args splits a line into words, up to the highest numbered
 * placeholder in a set of templates, and leaves what remains in kRestSlot. format_span writes a
 * second count as text. Each test walks a table of cases, and one test runs capture and then
 * expansion, as the bot would.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/templates.h"

namespace channelbot {
namespace {

// Builds TemplateArgs from slot and text pairs; if a slot appears twice, the later pair wins.
TemplateArgs args_of(std::initializer_list<std::pair<std::size_t, const char*>> slots) {
    TemplateArgs args;
    for (const auto& [slot, text] : slots) args.slots[slot] = text;
    return args;
}

TEST(DbTemplatesTest, ExpandsPlaceholders) {
    TemplateArgs args = args_of({{0, "alpha"},
                                 {1, "beta"},
                                 {2, "gamma"},
                                 {5, "five"},
                                 {12, "twelve"},
                                 {19, "nineteen"},
                                 {kRestSlot, "the rest"}});
    // Fields in order: user name, bot name, channel name, and a pointer to the captured arguments.
    TemplateContext context{"bob", "Bot", "Lobby", &args};
    // Worked cases: "%123" reads at most two digits, so slot 12 is filled and a literal 3 follows,
    // giving "twelve3". "%25" and "%20" stay literal because no slot above 19 exists. "%05" reads
    // as slot 5. An unset slot such as "%3" expands to nothing. Name matching ignores case and
    // matches a prefix, so "%names" keeps its trailing s.
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"Hi %name, welcome to %chan", "Hi bob, welcome to Lobby"},
        {"%NAME/%Name/%nAmE", "bob/bob/bob"},
        {"%names", "bobs"},
        {"%bot %BOTS %chan%CHAN", "Bot BotS LobbyLobby"},
        {"100%% sure", "100% sure"},
        {"50% off", "50% off"},
        {"%", "%"},
        {"%%%", "%%"},
        {"ends with %", "ends with %"},
        {"%nam %bo %cha %res", "%nam %bo %cha %res"},
        {"%0 %2", "alpha gamma"},
        {"%1%0", "betaalpha"},
        {"%123", "twelve3"},
        {"%25", "%25"},
        {"%20", "%20"},
        {"%19", "nineteen"},
        {"%05", "five"},
        {"%3", ""},
        {"%9x", "x"},
        {"[%rest]", "[the rest]"},
        {"%REST", "the rest"},
        {"%%1", "%1"},
        {"%%name", "%name"},
        {"", ""},
    };
    // Prints the input template when a case fails, so the failing case can be found.
    for (const Case& c : cases) {
        EXPECT_EQ(expand_template(c.text, context), c.expected) << '"' << c.text << '"';
    }
}

// A null args pointer and an empty TemplateArgs must both turn slot and %rest placeholders into
// nothing.
TEST(DbTemplatesTest, ArgumentPlaceholdersAreEmptyWithoutAnyLine) {
    TemplateContext no_args{"bob", "Bot", "Lobby", nullptr};
    EXPECT_EQ(expand_template("<%0%rest%19>", no_args), "<>");
    TemplateArgs empty;
    TemplateContext empty_args{"bob", "Bot", "Lobby", &empty};
    EXPECT_EQ(expand_template("<%0%rest%19>", empty_args), "<>");
}

// Output is cut to kMaxExpansionLength, 1023 characters. The cut applies to literal text, to
// substituted names and to escaped percent signs alike. For example, 1022 'a' followed by "%%%%"
// would expand to 1024 characters and is cut to 1023.
TEST(DbTemplatesTest, ExpansionIsCappedAt1023Characters) {
    struct Case {
        const char* label;
        std::string text;
        std::string name;
        std::size_t expected_length;
    } cases[] = {
        {"text just below", std::string(1022, 'a'), "", 1022},
        {"text at the cap", std::string(1023, 'a'), "", 1023},
        {"text just above", std::string(1024, 'a'), "", 1023},
        {"a long name", "Hi %name!", std::string(2000, 'n'), 1023},
        {"names filling the buffer", "%name%name", std::string(600, 'n'), 1023},
        {"a name filling it to the last byte", "x%name", std::string(1022, 'n'), 1023},
        {"a percent sign at the cap", std::string(1022, 'a') + "%%%%", "", 1023},
    };
    for (const Case& c : cases) {
        TemplateContext context{c.name, "Bot", "Lobby", nullptr};
        std::string out = expand_template(c.text, context);
        EXPECT_EQ(out.size(), c.expected_length) << c.label;
        EXPECT_LE(out.size(), kMaxExpansionLength) << c.label;
    }
}

// The filled list must be in ascending slot order, because check_capture gathers the set slots in
// that order.
struct CaptureCase {
    const char* label;
    std::vector<std::string> templates;
    const char* line;
    std::vector<std::pair<std::size_t, std::string>> filled;  // every slot that is set
};

// Slot 7 is set to "stale" before capture, so any case that does not list slot 7 shows that
// capture clears slots left over from an earlier line.
void check_capture(const CaptureCase& c, UserDatabase& db) {
    SCOPED_TRACE(c.label);
    TemplateArgs args;
    args.slots[7] = "stale";  // a previous line must leave nothing behind
    capture_args(c.templates, c.line, db, args);
    std::vector<std::pair<std::size_t, std::string>> filled;
    // kRestSlot must lie below kTemplateArgSlots, because several expected lists include it.
    for (std::size_t i = 0; i < kTemplateArgSlots; ++i) {
        if (args.slots[i]) filled.emplace_back(i, *args.slots[i]);
    }
    EXPECT_EQ(filled, c.filled);
}

// The highest placeholder N across all templates takes N+1 words. Only spaces split words, so a
// tab stays inside a word. The rest starts after a single separating space, so " gamma" keeps its
// extra space, and it ends at \r or \n. "%%1" still counts as a placeholder here.
TEST(DbTemplatesTest, CaptureTakesWordsUpToTheHighestPlaceholder) {
    UserDatabase db;
    const CaptureCase cases[] = {
        {"%0 and %2 take three words",
         {"%0 and %2"},
         "alpha beta gamma",
         {{0, "alpha"}, {1, "beta"}, {2, "gamma"}}},
        {"highest %1 leaves the rest",
         {"%1"},
         "alpha beta gamma",
         {{0, "alpha"}, {1, "beta"}, {kRestSlot, "gamma"}}},
        {"placeholders over several lines",
         {"%0", "say %1 to %0"},
         "alpha beta gamma delta",
         {{0, "alpha"}, {1, "beta"}, {kRestSlot, "gamma delta"}}},
        {"later lower placeholder takes nothing new",
         {"%2", "%0"},
         "a b c d",
         {{0, "a"}, {1, "b"}, {2, "c"}, {kRestSlot, "d"}}},
        {"no words given", {"%1"}, "", {}},
        {"words run out", {"%3"}, "one two", {{0, "one"}, {1, "two"}}},
        {"trailing spaces after the last word", {"%1"}, "alpha   ", {{0, "alpha"}}},
        {"runs of spaces",
         {"%1"},
         "  alpha   beta  gamma",
         {{0, "alpha"}, {1, "beta"}, {kRestSlot, " gamma"}}},
        {"only spaces separate words", {"%0"}, "a\tb c", {{0, "a\tb"}, {kRestSlot, "c"}}},
        {"no placeholders: the whole line is the rest",
         {"hello", "%rest"},
         "just talk\r\n",
         {{kRestSlot, "just talk"}}},
        {"rest stops at the line end", {"%0"}, "a b c\rd", {{0, "a"}, {kRestSlot, "b c"}}},
        {"%% before digits still counts", {"%%1"}, "a b c", {{0, "a"}, {1, "b"}, {kRestSlot, "c"}}},
        {"%25 is no placeholder", {"%25"}, "a b", {{kRestSlot, "a b"}}},
        {"%123 means slot 12",
         {"%123"},
         "0 1 2 3 4 5 6 7 8 9 10 11 12 13",
         {{0, "0"},
          {1, "1"},
          {2, "2"},
          {3, "3"},
          {4, "4"},
          {5, "5"},
          {6, "6"},
          {7, "7"},
          {8, "8"},
          {9, "9"},
          {10, "10"},
          {11, "11"},
          {12, "12"},
          {kRestSlot, "13"}}},
        {"%19 is the last slot",
         {"%19"},
         "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20",
         {{0, "0"},   {1, "1"},   {2, "2"},         {3, "3"},   {4, "4"},   {5, "5"},
          {6, "6"},   {7, "7"},   {8, "8"},         {9, "9"},   {10, "10"}, {11, "11"},
          {12, "12"}, {13, "13"}, {14, "14"},       {15, "15"}, {16, "16"}, {17, "17"},
          {18, "18"}, {19, "19"}, {kRestSlot, "20"}}},
    };
    for (const CaptureCase& c : cases) check_capture(c, db);
}

// A captured word that matches a known nick, ignoring case, takes the stored spelling from its
// record. Words that match no nick stay as typed.
TEST(DbTemplatesTest, CaptureGivesKnownNicksTheirStoredCapitalisation) {
    UserDatabase db;
    UserRecord r;
    r.status = Regular;
    r.set_nicks({"BoB", "Alice"}, "BoB");
    db.add_front(std::move(r));
    check_capture(
        {"known nicks", {"%0 %1 %2"}, "bob ALICE carol", {{0, "BoB"}, {1, "Alice"}, {2, "carol"}}},
        db);
}

// Trace: the highest placeholder is %1, so "troll" and "stop" fill slots 0 and 1, and %rest gets
// "that now".
TEST(DbTemplatesTest, CapturedWordsExpandInTheirPlaces) {
    UserDatabase db;
    TemplateArgs args;
    std::vector<std::string> templates{"/kick %0 %rest", "%1 was told"};
    capture_args(templates, "troll stop that now", db, args);
    TemplateContext context{"op", "Bot", "Lobby", &args};
    EXPECT_EQ(expand_template(templates[0], context), "/kick troll that now");
    EXPECT_EQ(expand_template(templates[1], context), "stop was told");
}

// A larger unit is used only when the count is strictly above it, so 60 gives "60 sec" and 3600
// gives "60 min, 0 sec". The second part is the next nonzero smaller unit; if there is none, it is
// seconds. For example, 3601 gives "1 hr, 1 sec". Negative counts are written as plain seconds.
TEST(DbTemplatesTest, FormatSpanWritesAtMostTwoParts) {
    struct Case {
        long long seconds;
        const char* text;
    } cases[] = {
        {0, "0 sec"},
        {59, "59 sec"},
        {60, "60 sec"},
        {61, "1 min, 1 sec"},
        {3600, "60 min, 0 sec"},
        {3601, "1 hr, 1 sec"},
        {3661, "1 hr, 1 min"},
        {7500, "2 hr, 5 min"},
        {86400, "24 hr, 0 sec"},
        {90000, "1 d, 60 min"},
        {90061, "1 d, 1 hr"},
        {604800, "7 d, 0 sec"},
        {700000, "1 wk, 1 d"},
        {1209600, "2 wk, 0 sec"},
        {604801, "1 wk, 1 sec"},
        {608400, "1 wk, 60 min"},
        {-5, "-5 sec"},
        {-100000, "-100000 sec"},
        // Only the low 32 bits count, as a signed number.
        {4294967296LL + 5, "5 sec"},
        {4294967295LL, "-1 sec"},
        {2147483647LL, "3550 wk, 5 d"},
        {-2147483648LL, "-2147483648 sec"},
    };
    // Example: 7500 is 2×3600 plus 300, which gives "2 hr, 5 min".
    for (const Case& c : cases) {
        EXPECT_EQ(format_span(c.seconds), c.text) << c.seconds << " seconds";
    }
}

}  // namespace
}  // namespace channelbot

// Any file text: the records read from it must write out to a text that
// reads back without loss.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "db/database_file.h"

namespace {

using channelbot::UserDatabase;

// The index holds one entry for each nick and each account of the records.
void check_index(const UserDatabase& db) {
    std::size_t entries = 0;
    for (const channelbot::UserRecord& r : db.records()) {
        entries += r.nicks().size() + (r.account != 0 ? 1 : 0);
    }
    if (db.index_entries() != entries) std::abort();
}

std::string normalise(std::string_view text, std::size_t expected_records) {
    UserDatabase db;
    std::vector<channelbot::OddStatusLine> odd_status;
    // The writer's own output never looks damaged, never splits a line and
    // writes only the status letters it reads back.
    if (!channelbot::parse_database(text, db, &odd_status).empty()) std::abort();
    if (!odd_status.empty()) std::abort();
    if (db.size() != expected_records) std::abort();
    return channelbot::format_database(db);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    UserDatabase db;
    std::vector<channelbot::OddStatusLine> odd_status;
    const std::vector<channelbot::SkippedLine> skipped =
        channelbot::parse_database(input, db, &odd_status);
    // Every skip says why; skips and warnings name lines in order, never
    // one line twice, and a warning shows no byte that could drive a
    // terminal.
    std::size_t last = 0;
    for (const channelbot::SkippedLine& s : skipped) {
        if (s.reason.empty() || s.line_number <= last) std::abort();
        last = s.line_number;
    }
    last = 0;
    auto skip = skipped.begin();
    for (const channelbot::OddStatusLine& o : odd_status) {
        if (o.line_number <= last) std::abort();
        last = o.line_number;
        while (skip != skipped.end() && skip->line_number < o.line_number) ++skip;
        if (skip != skipped.end() && skip->line_number == o.line_number) std::abort();
        for (char c : channelbot::describe_odd_status("database.txt", o)) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x20 || byte >= 0x7F) std::abort();
        }
    }
    check_index(db);
    for (const channelbot::UserRecord& record : db.records()) {
        if (!db.changed_since_saved(record)) std::abort();
        // A record with nicks always has a main nick, one of them.
        if (!record.nicks().empty() && db.find_user(record.main_nick()) == nullptr) std::abort();
        if (record.status < channelbot::Banned || record.status > channelbot::Master) std::abort();
        if (record.ban_reason() && !record.banned_by()) std::abort();
    }
    std::string text = channelbot::format_database(db);
    // A save streams the same text in pieces.
    std::string streamed;
    if (!channelbot::write_database(db, [&](std::string_view piece) {
            streamed.append(piece);
            return true;
        })) {
        std::abort();
    }
    if (streamed != text) std::abort();
    // A copy of the store, and the store with its names compacted, write
    // the same text.
    UserDatabase copy = db;
    check_index(copy);
    db.compact_names();
    if (channelbot::format_database(copy) != text) std::abort();
    if (channelbot::format_database(db) != text) std::abort();

    // A plain nick that begins with a marker ("#", "*", "/", "&") cannot be
    // written as such and comes back as what its marker means; each round
    // settles at least one of them, so the text is stable within as many
    // rounds as it has tokens. Every other record is stable at once.
    const std::size_t max_rounds = text.size() + 1;
    for (std::size_t round = 0; round <= max_rounds; ++round) {
        std::string next = normalise(text, db.size());
        if (next == text) return 0;
        text = std::move(next);
    }
    std::abort();
}

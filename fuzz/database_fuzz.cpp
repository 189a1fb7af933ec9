// Any file text: the records read from it must write out to a text that
// reads back without loss.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "db/database_file.h"

namespace {

using channelbot::UserDatabase;

std::string normalise(std::string_view text, std::size_t expected_records) {
    UserDatabase db;
    // The writer's own output never looks damaged and never splits a line.
    if (!channelbot::parse_database(text, db).empty()) std::abort();
    if (db.size() != expected_records) std::abort();
    return channelbot::format_database(db);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    UserDatabase db;
    (void)channelbot::parse_database(input, db);
    for (const channelbot::UserRecord& record : db.records()) {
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

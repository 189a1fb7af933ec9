#pragma once

#include <cstdint>

#include "db/mail_box.h"
#include "db/user_store.h"

namespace channelbot {

// The one way what the bot changed becomes lasting: a turn's commit saves
// the records and the mail together, each as `Due` asks, before the first
// line of the turn goes out. Every save of the running bot comes through
// here (the end of each turn, a reload's save before it reads the file,
// the start and a stop), and so do the retries of a save that failed: each
// commit tries again what is still due.
class Committer {
  public:
    // Both outlive the committer.
    Committer(UserStore& store, MailBox& mail);

    // Which files still lack something due after a commit.
    struct Outcome {
        bool records_behind = false;
        bool mail_behind = false;
        bool all_saved() const { return !records_behind && !mail_behind; }
    };
    Outcome commit(Due due);

    // How far the edits have come: a turn compares them before and after to
    // tell what it changed.
    struct Counts {
        std::uint64_t records = 0;
        std::uint64_t records_beyond_sightings = 0;
        std::uint64_t mail = 0;
    };
    [[nodiscard]] Counts counts() const;

  private:
    UserStore& store_;
    MailBox& mail_;
};

}  // namespace channelbot

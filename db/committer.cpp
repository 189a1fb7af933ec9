/*
 * Saves records, then mail, at each commit and reports which of them still lags; counts reads the
 * edit counters of both.
 */
#include "db/committer.h"

namespace channelbot {

Committer::Committer(UserStore& store, MailBox& mail) : store_(store), mail_(mail) {}

Committer::Outcome Committer::commit(Due due) {
    Outcome outcome;
    outcome.records_behind = !store_.commit(due);
    // Mail is tried even when the records failed.
    outcome.mail_behind = !mail_.commit();
    return outcome;
}

Committer::Counts Committer::counts() const {
    const UserDatabase& users = store_.users();
    return Counts{users.changes(), users.changes_beyond_sightings(), mail_.changes()};
}

}  // namespace channelbot

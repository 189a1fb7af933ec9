#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/log.h"
#include "db/data_file.h"
#include "db/mail_store.h"
#include "db/user_database.h"
#include "platform/clock.h"
#include "platform/file_system.h"

namespace channelbot {

// At most this many botmails from one sender wait at any time.
inline constexpr std::size_t kMailWaitingPerSender = 20;
// At most this many botmails wait for one user (under any of the nicks of
// their record), so that many senders together cannot fill the file either.
inline constexpr std::size_t kMailWaitingPerRecipient = 50;
// At most this many botmails are whispered at one sighting: each costs two
// paced lines, and the bot judges no join while it sends them. The rest
// wait for the next sighting.
inline constexpr std::size_t kMailDeliveredPerSighting = 5;

// The botmail waiting for delivery, and mail.txt, which holds it. Like the
// records, the queue is saved by the commit of the turn that changed it,
// before any line of that turn goes out, and a failed save is tried again
// at every commit until it works.
class MailBox {
  public:
    MailBox(FileSystem& files, Log& log, Clock& clock);

    // Newest first; items handed over but not yet known to have arrived
    // included.
    const MailQueue& items() const { return queue_; }
    std::size_t waiting_from(std::string_view sender) const;
    // Items addressed to any nick of `record`.
    std::size_t waiting_for(const UserRecord& record) const;

    // Empties the box and reads mail.txt; a missing file is `loaded` (no
    // mail waiting).
    [[nodiscard]] LoadResult load();
    bool save();
    [[nodiscard]] bool changed() const { return file_.behind(changes_); }
    // Saves when the file lacks a change; false when that save failed.
    bool commit() { return !changed() || save(); }
    [[nodiscard]] bool save_failing() const { return file_.failing(); }
    // Saves that failed since the start, each retry counted.
    [[nodiscard]] std::uint64_t failed_saves() const { return file_.failed_saves(); }
    // Counts every change to the queue.
    std::uint64_t changes() const { return changes_; }
    // The mail.txt text of the whole queue while the file lacks some change
    // of it (a save failing, or not yet made): what a stop that cannot save
    // leaves to be put back by hand. Empty when the file holds the queue.
    [[nodiscard]] std::string unsaved_mail_lines() const;

    // Queues a botmail sent now. It is saved with the next save, which comes
    // before any line that reports it.
    void queue(std::string_view sender, std::string_view recipient, std::string_view text);
    // What one sighting of a user delivers: copies of the items, in the
    // order they are whispered, and how many more wait for the next.
    struct Handover {
        std::vector<MailItem> items;
        std::size_t left = 0;
    };
    // At most kMailDeliveredPerSighting of the botmails addressed to one of
    // the record's nicks, the oldest, grouped by the record's nicks (most
    // recently used first) and oldest first within a nick; none that was
    // handed over already. They stay queued until confirm_delivery().
    // `affordable`, when given, says whether the whispers of one more item
    // may still be said: the first it refuses, and every item after it, wait
    // for the next sighting as the items past the cap do.
    using Affordable = std::function<bool(const MailItem&)>;
    [[nodiscard]] Handover hand_over(const UserRecord& record, const Affordable& affordable = {});
    // The server has sent something since the handed-over items went out:
    // the connection carried them, so they are delivered and leave the queue.
    void confirm_delivery();
    // The connection ended before that: the handed-over items wait for the
    // next sighting. A rare second delivery beats a lost message.
    void delivery_lost() { handed_over_.clear(); }

  private:
    bool handed_over(MailQueue::const_iterator item) const;

    Clock& clock_;
    MailQueue queue_;
    // Items whispered on this connection whose arrival the server has not
    // shown yet; list iterators stay valid while other items come and go.
    std::vector<MailQueue::iterator> handed_over_;
    std::uint64_t changes_ = 0;
    DataFile file_;
};

}  // namespace channelbot

#pragma once

#include <cstddef>
#include <string_view>

#include "db/mail_store.h"
#include "db/user_record.h"
#include "net/output.h"
#include "platform/clock.h"
#include "platform/file_system.h"

namespace channelbot {

// What a load of mail.txt found; a missing file is `loaded` (no mail
// waiting). `unreadable` and `copy_failed` mean it must not be saved over.
enum class MailLoad { loaded, unreadable, copy_failed };

// At most this many botmails from one sender wait at any time.
inline constexpr std::size_t kMailWaitingPerSender = 20;

// The botmail waiting for delivery, and mail.txt, which holds it.
class MailBox {
  public:
    MailBox(FileSystem& files, Output& out, Clock& clock);

    // Newest first.
    const MailQueue& items() const { return queue_; }
    std::size_t waiting_from(std::string_view sender) const;

    // Empties the box and reads mail.txt.
    [[nodiscard]] MailLoad load();
    bool save();
    // Queues a botmail sent now and saves; false when the save failed.
    bool queue(std::string_view sender, std::string_view recipient, std::string_view text);
    // Whispers to `present` (the name the user of `record` is here under)
    // every botmail addressed to one of the record's nicks, and saves after
    // each. Senders are shown by their main nick when `users` knows them.
    void deliver(const UserRecord& record, std::string_view present, UserDatabase& users);

  private:
    FileSystem& files_;
    Output& out_;
    Clock& clock_;
    MailQueue queue_;
};

}  // namespace channelbot

/*
 * Keeps the queue of mail waiting for users, newest first, and the file it is saved to. changes_
 * goes up at every change, so file_ can tell whether the saved file holds the current queue.
 * Delivery takes two steps: hand_over picks items for a record and remembers where they are in
 * handed_over_, then confirm_delivery erases those items from the queue. A load clears both the
 * queue and handed_over_.
 */
#include "db/mail_box.h"

#include <string>
#include <vector>

namespace channelbot {

MailBox::MailBox(FileSystem& files, Log& log, Clock& clock)
    : clock_(clock), file_(files, log, clock, kMailNames) {}

std::size_t MailBox::waiting_from(std::string_view sender) const {
    std::size_t waiting = 0;
    for (const MailItem& item : queue_) {
        if (names_equal(item.sender, sender)) ++waiting;
    }
    return waiting;
}

std::size_t MailBox::waiting_for(const UserRecord& record) const {
    std::size_t waiting = 0;
    for (const MailItem& item : queue_) {
        if (UserDatabase::listed_nick(record, item.recipient)) ++waiting;
    }
    return waiting;
}

LoadResult MailBox::load() {
    queue_.clear();
    handed_over_.clear();
    ++changes_;
    const LoadResult result =
        file_.load([this](std::string_view text) { return parse_mail(text, queue_); });
    // The file is recorded as holding the queue at this change count only when the load worked.
    if (result == LoadResult::loaded) file_.holds(changes_);
    return result;
}

bool MailBox::save() {
    const std::string text = format_mail(queue_);
    return file_.save([&text](const ContentWriter& write) { return write(text); }, changes_);
}

std::string MailBox::unsaved_mail_lines() const {
    // Empty when changed() is false, that is, when no change waits to be saved.
    return changed() ? format_mail(queue_) : std::string();
}

void MailBox::queue(std::string_view sender, std::string_view recipient, std::string_view text) {
    MailItem item;
    item.sent_at = clock_.now_ticks();
    item.recipient = std::string(recipient);
    item.sender = std::string(sender);
    item.text = std::string(text);
    // The newest goes at the front, so hand_over walks from the back to reach the oldest first.
    queue_.push_front(std::move(item));
    ++changes_;
}

bool MailBox::handed_over(MailQueue::const_iterator item) const {
    for (const MailQueue::iterator& h : handed_over_) {
        if (h == item) return true;
    }
    return false;
}

MailBox::Handover MailBox::hand_over(const UserRecord& record, const Affordable& affordable) {
    // Grouped by the record's nicks, most recently used first; oldest first
    // within a nick (the queue is newest first, so it is walked backwards).
    std::vector<MailQueue::iterator> waiting;
    for (std::string_view nick : record.nicks()) {
        for (auto it = queue_.end(); it != queue_.begin();) {
            --it;
            if (names_equal(it->recipient, nick) && !handed_over(it)) waiting.push_back(it);
        }
    }
    // Past the cap the oldest go first, so that nothing waits for ever
    // behind newer mail: the queue is newest first, so those are the ones
    // furthest back in it.
    std::vector<MailQueue::iterator> chosen = waiting;
    // Were the cap 3 with five items waiting, by_age would gather the three of them that sit
    // furthest back in the whole queue. chosen would then keep those three in the nick order of
    // `waiting`.
    if (chosen.size() > kMailDeliveredPerSighting) {
        std::vector<MailQueue::iterator> by_age;
        for (auto it = queue_.end(); it != queue_.begin();) {
            --it;
            for (const MailQueue::iterator& w : waiting) {
                if (w == it) by_age.push_back(it);
            }
            if (by_age.size() == kMailDeliveredPerSighting) break;
        }
        chosen.clear();
        for (const MailQueue::iterator& w : waiting) {
            for (const MailQueue::iterator& b : by_age) {
                if (w == b) chosen.push_back(w);
            }
        }
    }
    Handover handover;
    for (const MailQueue::iterator& it : chosen) {
        // Stops at the first item the caller cannot afford, so the items after it are not
        // delivered ahead of it. Everything waiting but not handed over is counted in `left`.
        if (affordable && !affordable(*it)) break;
        handover.items.push_back(*it);
        handed_over_.push_back(it);
    }
    handover.left = waiting.size() - handover.items.size();
    return handover;
}

void MailBox::confirm_delivery() {
    if (handed_over_.empty()) return;
    // Items leave the queue only once delivery is confirmed. Until then, handed_over() makes a
    // later hand_over skip them.
    for (const MailQueue::iterator& it : handed_over_) queue_.erase(it);
    handed_over_.clear();
    ++changes_;
}

}  // namespace channelbot

#pragma once

#include <list>
#include <string>
#include <string_view>
#include <vector>

#include "db/database_file.h"
#include "platform/clock.h"

namespace channelbot {

inline constexpr const char* kMailFile = "mail.txt";
inline constexpr const char* kMailTempFile = "mailtmp.txt";

struct MailItem {
    Ticks sent_at = 0;
    std::string recipient;
    std::string sender;
    std::string text;
};

// Undelivered botmail, newest first.
using MailQueue = std::list<MailItem>;

std::string format_mail(const MailQueue& queue);
// Appends the items of `text` in file order; damaged lines are skipped.
std::vector<SkippedLine> parse_mail(std::string_view text, MailQueue& queue);

}  // namespace channelbot

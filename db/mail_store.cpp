#include "db/mail_store.h"

namespace channelbot {

std::string format_mail(const MailQueue&) { return {}; }
std::vector<SkippedLine> parse_mail(std::string_view, MailQueue&) { return {}; }

}  // namespace channelbot

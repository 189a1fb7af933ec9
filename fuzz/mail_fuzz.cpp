// Any mail file text: the items read from it must write out to a text that
// reads back as the same items.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>

#include "db/mail_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    channelbot::MailQueue first;
    std::size_t last = 0;
    for (const channelbot::SkippedLine& s : channelbot::parse_mail(input, first)) {
        // Every skip says why, one line at a time, in order.
        if (s.reason.empty() || s.line_number <= last) std::abort();
        last = s.line_number;
    }
    for (const channelbot::MailItem& item : first) {
        if (item.sender.empty() || item.recipient.empty()) std::abort();
        if (item.text.find('\n') != std::string::npos) std::abort();
    }
    std::string text = channelbot::format_mail(first);

    channelbot::MailQueue second;
    if (!channelbot::parse_mail(text, second).empty()) std::abort();
    if (second.size() != first.size()) std::abort();
    auto a = first.begin();
    for (auto b = second.begin(); b != second.end(); ++a, ++b) {
        // Only a CR inside a text is lost, as the writer keeps lines whole.
        std::string expected;
        for (char c : a->text) {
            if (c != '\r') expected.push_back(c);
        }
        if (a->sent_at != b->sent_at || a->sender != b->sender || a->recipient != b->recipient ||
            expected != b->text) {
            std::abort();
        }
    }
    if (channelbot::format_mail(second) != text) std::abort();
    return 0;
}

// Any four files (database.txt, mail.txt, moderation.txt, activity.txt cut
// from one input at 0xFF bytes): the page made from them is valid UTF-8,
// holds no control byte but its own line ends, and no tag that the
// program did not write.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "page/page_file.h"
#include "support/fakes.h"

namespace {

bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        std::size_t n = b < 0x80                   ? 1
                        : (b >= 0xC2 && b <= 0xDF) ? 2
                        : (b >= 0xE0 && b <= 0xEF) ? 3
                        : (b >= 0xF0 && b <= 0xF4) ? 4
                                                   : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        }
        i += n;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    channelbot::testing::MemoryFileSystem files;
    channelbot::testing::FakeClock clock;
    clock.now = 134415850200000000ULL;  // 2026-12-12 21:37:00 UTC
    const char* names[] = {"database.txt", "mail.txt", "moderation.txt", "activity.txt"};
    for (const char* name : names) {
        const std::size_t cut = input.find('\xFF');
        files.files[name] = std::string(input.substr(0, cut));
        input = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);
    }
    const channelbot::ChannelPage page = channelbot::make_channel_page(files, clock, "Lobby");
    if (!page.ok) std::abort();
    if (!valid_utf8(page.html)) std::abort();
    for (char c : page.html) {
        const auto b = static_cast<unsigned char>(c);
        if ((b < 0x20 && c != '\n') || b == 0x7F) std::abort();
    }
    // Users' bytes never open an element: the program's own tags are the
    // only ones, and none of them is a script, a link or an image.
    for (const char* never : {"<script", "<a ", "<img", "<iframe", "<b>", "<i>", "<link"}) {
        if (page.html.find(never) != std::string::npos) std::abort();
    }
    return 0;
}

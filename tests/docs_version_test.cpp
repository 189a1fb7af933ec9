// The version is written in one place, the build's; what shows it
// elsewhere (the manual pages, NEWS.md) names the same one.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace channelbot {
namespace {

std::string source_file(const std::string& path) {
    std::ifstream in(std::string(FIXTURES_DIR) + "/../../" + path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(Version, TheManualPagesAndTheNewsNameTheBuiltVersion) {
    const std::string version = CHANNELBOT_VERSION;
    for (const char* page : {"docs/channelbot.1", "docs/channelbot-chatsim.1"}) {
        SCOPED_TRACE(page);
        const std::string text = source_file(page);
        const std::string header = text.substr(0, text.find('\n'));
        EXPECT_NE(header.find("\"channelbot " + version + "\""), std::string::npos) << header;
    }
    // The newest version comes first, and it is this one.
    const std::string news = source_file("NEWS.md");
    const std::size_t first = news.find("\n## ");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(news.substr(first + 4, news.find('\n', first + 1) - first - 4), version);
}

}  // namespace
}  // namespace channelbot

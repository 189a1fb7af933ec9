// The handful of end-to-end tests also run against the sanitizer build
// (tests/e2e/sanitizer_handful.txt) must name tests that exist: a renamed
// test would otherwise drop out of that run without a word.

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

namespace channelbot::e2e {
namespace {

TEST(E2eHandful, EveryListedNameIsATest) {
    std::set<std::string> tests;
    const ::testing::UnitTest& all = *::testing::UnitTest::GetInstance();
    for (int s = 0; s < all.total_test_suite_count(); ++s) {
        const ::testing::TestSuite& suite = *all.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            tests.insert(std::string(suite.name()) + "." + suite.GetTestInfo(t)->name());
        }
    }
    std::ifstream list(SOURCE_DIR "/tests/e2e/sanitizer_handful.txt");
    ASSERT_TRUE(list) << "cannot read tests/e2e/sanitizer_handful.txt";
    std::string line;
    int listed = 0;
    for (int number = 1; std::getline(list, line); ++number) {
        if (line.empty() || line[0] == '#') continue;
        ++listed;
        EXPECT_EQ(tests.count(line), 1u)
            << "sanitizer_handful.txt:" << number << ": no test is named " << line;
    }
    EXPECT_GT(listed, 0);
}

}  // namespace
}  // namespace channelbot::e2e

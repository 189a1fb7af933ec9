// The journals' append against a real folder: flushed, private when new,
// and never through a link or into anything but a regular file.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/posix_file_system.h"
#include "support/scratch_folder.h"

namespace channelbot {
namespace {

using Scratch = testing::ScratchFolder;
using testing::Umask;

TEST(PosixDurableAppend, AppendsToARegularFileAndMakesANewOnePrivate) {
    Scratch dir;
    Umask mask(022);
    PosixFileSystem files(dir.path());
    AppendResult first = files.append_file_durably("moderation.txt", "1\tone\n");
    ASSERT_TRUE(first.ok);
    EXPECT_EQ(first.written, 6u);
    ASSERT_TRUE(files.append_file_durably("moderation.txt", "2\ttwo\n").ok);
    EXPECT_TRUE(files.append_file_durably("moderation.txt", "").ok) << "a flush alone";
    EXPECT_EQ(dir.read("moderation.txt"), "1\tone\n2\ttwo\n");
    EXPECT_EQ(dir.stat_of("moderation.txt").st_mode & 07777, 0600u);
    // What was read is the file's time, for the page's "last saved".
    const std::optional<FileAttributes> a = files.attributes("moderation.txt");
    ASSERT_TRUE(a.has_value());
    EXPECT_GT(a->modified, kUnixEpochInTicks);
}

TEST(PosixDurableAppend, NeverThroughALinkNorIntoAFifoOrAFolder) {
    Scratch dir;
    PosixFileSystem files(dir.path());
    dir.write("elsewhere.txt", "theirs\n");
    ASSERT_EQ(::symlink("elsewhere.txt", dir.file("moderation.txt").c_str()), 0);
    EXPECT_FALSE(files.append_file_durably("moderation.txt", "1\tcase\n").ok);
    EXPECT_EQ(dir.read("elsewhere.txt"), "theirs\n");

    ASSERT_EQ(::mkfifo(dir.file("activity.txt").c_str(), 0600), 0);
    EXPECT_FALSE(files.append_file_durably("activity.txt", "hour\n").ok);
    ASSERT_EQ(::mkdir(dir.file("folder.txt").c_str(), 0700), 0);
    EXPECT_FALSE(files.append_file_durably("folder.txt", "hour\n").ok);
}

}  // namespace
}  // namespace channelbot

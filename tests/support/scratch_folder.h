#pragma once

// A real folder under /tmp for the tests of the POSIX layer, removed with
// everything in it when the object goes, and the umask a test runs under.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace channelbot::testing {

class ScratchFolder {
  public:
    ScratchFolder() {
        char pattern[] = "/tmp/channelbot-test-XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~ScratchFolder() { std::system(("rm -rf '" + path_ + "'").c_str()); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // With `mode`, the file gets exactly that mode whatever the umask.
    void write(const std::string& name, const std::string& text,
               std::optional<mode_t> mode = std::nullopt) const {
        std::ofstream(file(name), std::ios::binary) << text;
        if (mode) {
            EXPECT_EQ(::chmod(file(name).c_str(), *mode), 0) << name;
        }
    }
    std::string read(const std::string& name) const {
        std::ifstream in(file(name), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Whether the name exists, a link to nowhere included.
    bool exists(const std::string& name) const {
        struct stat st {};
        return ::lstat(file(name).c_str(), &st) == 0;
    }
    bool is_link(const std::string& name) const {
        struct stat st {};
        return ::lstat(file(name).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    }
    // Of the name itself, not of what a link points at.
    mode_t mode_of(const std::string& name) const {
        struct stat st {};
        EXPECT_EQ(::lstat(file(name).c_str(), &st), 0) << name;
        return st.st_mode & 07777;
    }
    // Of what the name leads to.
    struct stat stat_of(const std::string& name) const {
        struct stat st {};
        EXPECT_EQ(::stat(file(name).c_str(), &st), 0) << name;
        return st;
    }

  private:
    std::string path_;
};

// The umask the tests run under, restored afterwards.
class Umask {
  public:
    explicit Umask(mode_t mask) : old_(::umask(mask)) {}
    ~Umask() { ::umask(old_); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

  private:
    mode_t old_;
};

}  // namespace channelbot::testing

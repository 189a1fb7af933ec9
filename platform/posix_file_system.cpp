#include "platform/posix_file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace channelbot {

namespace {

bool write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

class PosixWritableFile : public WritableFile {
public:
    explicit PosixWritableFile(int fd) : fd_(fd) {}
    ~PosixWritableFile() override {
        if (fd_ >= 0) ::close(fd_);
    }
    bool write(std::string_view data) override { return fd_ >= 0 && write_all(fd_, data); }
    bool sync() override { return fd_ >= 0 && ::fsync(fd_) == 0; }
    bool close() override {
        if (fd_ < 0) return false;
        int rc = ::close(fd_);
        fd_ = -1;
        return rc == 0;
    }

private:
    int fd_;
};

}  // namespace

PosixFileSystem::PosixFileSystem(std::string directory) : directory_(std::move(directory)) {}

std::string PosixFileSystem::path(const std::string& name) const {
    if (directory_.empty() || directory_ == "." || (!name.empty() && name[0] == '/')) return name;
    return directory_ + "/" + name;
}

ReadResult PosixFileSystem::read_file(const std::string& name) {
    int fd = ::open(path(name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {errno == ENOENT ? ReadStatus::missing : ReadStatus::error, {}};
    ReadResult result{ReadStatus::ok, {}};
    char chunk[65536];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            result = {ReadStatus::error, {}};
            break;
        }
        if (n == 0) break;
        result.content.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return result;
}

std::unique_ptr<WritableFile> PosixFileSystem::create_file(const std::string& name) {
    int fd = ::open(path(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    return std::make_unique<PosixWritableFile>(fd);
}

bool PosixFileSystem::rename_file(const std::string& from, const std::string& to) {
    return ::rename(path(from).c_str(), path(to).c_str()) == 0;
}

bool PosixFileSystem::remove_file(const std::string& name) {
    return ::unlink(path(name).c_str()) == 0;
}

bool PosixFileSystem::sync_directory_of(const std::string& name) {
    std::string p = path(name);
    std::string dir = ".";
    if (auto slash = p.rfind('/'); slash != std::string::npos) dir = slash == 0 ? "/" : p.substr(0, slash);
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool PosixFileSystem::append_file(const std::string& name, std::string_view data) {
    int fd = ::open(path(name).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = write_all(fd, data);
    return ::close(fd) == 0 && ok;
}

bool PosixFileSystem::can_append(const std::string& name) {
    const std::string full = path(name);
    struct stat st {};
    if (::stat(full.c_str(), &st) == 0) return S_ISREG(st.st_mode) && ::access(full.c_str(), W_OK) == 0;
    if (errno != ENOENT) return false;
    const std::size_t slash = full.rfind('/');
    const std::string folder =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : full.substr(0, slash));
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           ::access(folder.c_str(), W_OK | X_OK) == 0;
}

}  // namespace channelbot

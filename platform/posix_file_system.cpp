#include "platform/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace channelbot {

namespace {

bool is_lack_of_space(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

// The bytes written before the first failure: all of `data` when none; errno
// tells the failure.
std::size_t write_prefix(int fd, std::string_view data) {
    std::size_t written = 0;
    while (written < data.size()) {
        ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (n == 0) break;
        written += static_cast<std::size_t>(n);
    }
    return written;
}

bool write_all(int fd, std::string_view data) { return write_prefix(fd, data) == data.size(); }

class PosixWritableFile : public WritableFile {
  public:
    explicit PosixWritableFile(int fd) : fd_(fd) {}
    ~PosixWritableFile() override {
        if (fd_ >= 0) ::close(fd_);
    }
    bool write(std::string_view data) override {
        if (fd_ < 0 || !write_all(fd_, data)) return false;
        written_ += data.size();
        // A large file is handed to the disk while the rest is still being
        // made, so that the sync at the end waits for the last part only.
        if (written_ - handed_ >= kHandOverBytes) {
            (void)::posix_fadvise(fd_, static_cast<off_t>(handed_),
                                  static_cast<off_t>(written_ - handed_), POSIX_FADV_DONTNEED);
            handed_ = written_;
        }
        return true;
    }
    bool sync() override { return fd_ >= 0 && ::fsync(fd_) == 0; }
    bool close() override {
        if (fd_ < 0) return false;
        int rc = ::close(fd_);
        fd_ = -1;
        return rc == 0;
    }

  private:
    static constexpr std::size_t kHandOverBytes = 1024 * 1024;
    int fd_;
    std::size_t written_ = 0;
    std::size_t handed_ = 0;
};

// Whispers and private botmail live in these files: nobody else may read
// a file the program creates.
constexpr mode_t kNewFileMode = 0600;

class PosixFileLock : public FileLock {
  public:
    explicit PosixFileLock(int fd) : fd_(fd) {}
    ~PosixFileLock() override { ::close(fd_); }  // closing releases the lock
    PosixFileLock(const PosixFileLock&) = delete;
    PosixFileLock& operator=(const PosixFileLock&) = delete;

  private:
    int fd_;
};

}  // namespace

void ignore_file_size_signal() {
    // By default the kernel kills a process whose write passes its file
    // size limit (RLIMIT_FSIZE). Ignored, the write fails with EFBIG like
    // one on a full disk, and the save that made it is abandoned cleanly.
    ::signal(SIGXFSZ, SIG_IGN);
}

PosixFileSystem::PosixFileSystem(std::string directory) : directory_(std::move(directory)) {}

std::string PosixFileSystem::path(const std::string& name) const {
    if (directory_.empty() || directory_ == "." || (!name.empty() && name[0] == '/')) return name;
    return directory_ + "/" + name;
}

ReadResult PosixFileSystem::read_file(const std::string& name) { return read(name, std::nullopt); }

ReadResult PosixFileSystem::read_file_at_most(const std::string& name, std::size_t max_bytes) {
    return read(name, max_bytes);
}

ReadResult PosixFileSystem::read(const std::string& name, std::optional<std::size_t> max_bytes) {
    // Without O_NONBLOCK, opening a FIFO waits for a writer, for ever if
    // none comes; with it the open returns at once and the descriptor shows
    // what the name is. O_NOCTTY: a terminal named here must not become the
    // process's controlling one.
    const std::string full = path(name);
    int fd = ::open(full.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0) {
        if (errno == ENOENT) return {ReadStatus::missing, {}};
        // A socket cannot be opened at all, nor a device without its driver.
        const bool other_kind = ::stat(full.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
        return {other_kind ? ReadStatus::not_regular : ReadStatus::error, {}};
    }
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return {ReadStatus::error, {}};
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return {ReadStatus::not_regular, {}};
    }
    // The size says it before a byte is read: a sparse file of gigabytes
    // costs nothing. A file that grows while it is read is stopped one byte
    // past the cap.
    if (max_bytes && st.st_size > 0 && static_cast<std::uintmax_t>(st.st_size) > *max_bytes) {
        ::close(fd);
        return {ReadStatus::too_large, {}};
    }
    ReadResult result{ReadStatus::ok, {}};
    char chunk[65536];
    for (;;) {
        std::size_t want = sizeof chunk;
        if (max_bytes) want = std::min(want, *max_bytes + 1 - result.content.size());
        ssize_t n = ::read(fd, chunk, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            result = {ReadStatus::error, {}};
            break;
        }
        if (n == 0) break;
        result.content.append(chunk, static_cast<std::size_t>(n));
        if (max_bytes && result.content.size() > *max_bytes) {
            result = {ReadStatus::too_large, {}};
            break;
        }
    }
    ::close(fd);
    return result;
}

std::unique_ptr<WritableFile> PosixFileSystem::create_file(const std::string& name) {
    // Opened in place, an old entry of this name would be written through:
    // a link planted there would have its target overwritten. So the old
    // entry goes, and only a file this call makes itself is written.
    const std::string p = path(name);
    if (::unlink(p.c_str()) != 0 && errno != ENOENT) return nullptr;
    return create_new_file(name);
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
    if (auto slash = p.rfind('/'); slash != std::string::npos)
        dir = slash == 0 ? "/" : p.substr(0, slash);
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

AppendResult PosixFileSystem::append_file(const std::string& name, std::string_view data) {
    return append(name, data, false);
}

AppendResult PosixFileSystem::append_file_durably(const std::string& name, std::string_view data) {
    return append(name, data, true);
}

AppendResult PosixFileSystem::append(const std::string& name, std::string_view data, bool durably) {
    // O_NONBLOCK: a FIFO without a reader fails the open instead of holding
    // the bot until one comes, and a full one fails the write. Only the log
    // may be a link; the bot's own records are never written through one.
    const int fd = ::open(path(name).c_str(),
                          O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC |
                              (durably ? O_NOFOLLOW : 0),
                          kNewFileMode);
    AppendResult result;
    if (fd < 0) {
        result.no_space = is_lack_of_space(errno);
        return result;
    }
    struct stat st {};
    if (durably && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        return result;
    }
    result.written = write_prefix(fd, data);
    const bool complete = result.written == data.size();
    if (!complete) result.no_space = is_lack_of_space(errno);
    // A full disk may show only when the data is flushed.
    bool synced = true;
    if (durably && complete) {
        synced = ::fsync(fd) == 0;
        if (!synced) result.no_space = is_lack_of_space(errno);
    }
    // A deferred write error (a network file system) shows at the close.
    const bool closed = ::close(fd) == 0;
    if (!closed && complete && synced) result.no_space = is_lack_of_space(errno);
    result.ok = closed && complete && synced;
    return result;
}

std::unique_ptr<WritableFile> PosixFileSystem::create_new_file(const std::string& name) {
    // O_EXCL refuses any entry already there, a link included (dangling or
    // not), so nothing is ever created or written through a link.
    int fd = ::open(path(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    kNewFileMode);
    if (fd < 0) return nullptr;
    return std::make_unique<PosixWritableFile>(fd);
}

std::optional<FileAttributes> PosixFileSystem::attributes(const std::string& name) {
    // The entry itself: a link's target is not the file a rename replaces.
    struct stat st;
    if (::lstat(path(name).c_str(), &st) != 0) return std::nullopt;
    FileAttributes a{static_cast<std::uint32_t>(st.st_mode & 07777),
                     static_cast<std::uint32_t>(st.st_uid), static_cast<std::uint32_t>(st.st_gid),
                     S_ISLNK(st.st_mode)};
    if (st.st_mtim.tv_sec > 0) {
        a.modified = kUnixEpochInTicks + static_cast<Ticks>(st.st_mtim.tv_sec) * kTicksPerSecond +
                     static_cast<Ticks>(st.st_mtim.tv_nsec / 100);
    }
    return a;
}

bool PosixFileSystem::apply_attributes(const std::string& name, const FileAttributes& attributes) {
    // Through a descriptor of the regular file itself: chown and chmod by
    // name would follow a link that took the file's place meanwhile and
    // change its target.
    const int fd = ::open(path(name).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok) {
        // Only a privileged process may give a file away; any process may
        // set a group it belongs to. What cannot be kept stays the
        // process's own.
        if (::fchown(fd, static_cast<uid_t>(attributes.owner),
                     static_cast<gid_t>(attributes.group)) != 0) {
            (void)::fchown(fd, static_cast<uid_t>(-1), static_cast<gid_t>(attributes.group));
        }
        // After chown, which may clear the set-id bits.
        ok = ::fchmod(fd, static_cast<mode_t>(attributes.mode & 07777)) == 0;
    }
    ::close(fd);
    return ok;
}

bool PosixFileSystem::link_file(const std::string& from, const std::string& to) {
    return ::link(path(from).c_str(), path(to).c_str()) == 0;
}

bool PosixFileSystem::make_directory(const std::string& name) {
    const std::string p = path(name);
    if (::mkdir(p.c_str(), 0700) == 0) return true;
    // A link of that name is not the folder: files kept and pruned in it
    // would land in, and be removed from, wherever it points.
    struct stat st;
    return errno == EEXIST && ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<std::vector<std::string>> PosixFileSystem::list_directory(const std::string& name) {
    DIR* dir = ::opendir(path(name).c_str());
    if (!dir) return std::nullopt;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        std::string_view n = entry->d_name;
        if (n != "." && n != "..") names.emplace_back(n);
    }
    ::closedir(dir);
    return names;
}

LockAttempt PosixFileSystem::lock_exclusive(const std::string& name) {
    // Never through a link: it would make (or open for writing) a file
    // wherever the link points.
    int fd = ::open(path(name).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kNewFileMode);
    if (fd < 0) return {LockStatus::failed, nullptr};
    // The kernel drops the lock when the process ends, however it ends: a
    // killed bot never blocks its restart.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return {held ? LockStatus::held_elsewhere : LockStatus::failed, nullptr};
    }
    return {LockStatus::acquired, std::make_unique<PosixFileLock>(fd)};
}

bool PosixFileSystem::can_append(const std::string& name) {
    const std::string full = path(name);
    struct stat st {};
    if (::stat(full.c_str(), &st) == 0)
        return S_ISREG(st.st_mode) && ::access(full.c_str(), W_OK) == 0;
    if (errno != ENOENT) return false;
    const std::size_t slash = full.rfind('/');
    const std::string folder =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : full.substr(0, slash));
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           ::access(folder.c_str(), W_OK | X_OK) == 0;
}

}  // namespace channelbot

namespace channelbot {

std::string PosixFileSystem::folder() {
    char resolved[PATH_MAX];
    if (::realpath(directory_.c_str(), resolved) == nullptr) return directory_;
    return resolved;
}

std::optional<std::string> PosixFileSystem::dangling_link(const std::string& name) {
    const std::string p = path(name);
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return std::nullopt;
    // Followed, it leads nowhere: the target, or a link on the way to it, is
    // missing. Anything else (a loop, a folder it may not search) is no
    // missing target, and the read that follows names it.
    if (::stat(p.c_str(), &st) == 0 || errno != ENOENT) return std::nullopt;
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlink(p.c_str(), target.data(), target.size());
    if (n < 0) return std::nullopt;
    target.resize(static_cast<std::size_t>(n));
    return target;
}

std::optional<std::uint64_t> PosixFileSystem::free_space(const std::string& name) {
    const std::string p = path(name);
    const std::size_t slash = p.rfind('/');
    const std::string folder =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
    struct statvfs st {};
    if (::statvfs(folder.c_str(), &st) != 0) return std::nullopt;
    // What an unprivileged writer may take: the blocks kept for root do not
    // count.
    return static_cast<std::uint64_t>(st.f_bavail) * static_cast<std::uint64_t>(st.f_frsize);
}

std::optional<FileSystem::WriteProblem> PosixFileSystem::folder_write_problem() {
    // A file of a name nobody else uses, written, synced and removed: the
    // folder takes files, and the disk room for one.
    std::string name = path(".channelbot-write-test-XXXXXX");
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return WriteProblem{std::strerror(errno), is_lack_of_space(errno)};
    const bool written = write_all(fd, "x") && ::fsync(fd) == 0;
    const int write_error = errno;
    const bool closed = ::close(fd) == 0;
    const int close_error = errno;
    (void)::unlink(name.c_str());
    if (!written) return WriteProblem{std::strerror(write_error), is_lack_of_space(write_error)};
    if (!closed) return WriteProblem{std::strerror(close_error), is_lack_of_space(close_error)};
    return std::nullopt;
}

std::optional<std::string> PosixFileSystem::temporary_folder() {
    const char* folder = std::getenv("TMPDIR");
    if (folder == nullptr || *folder == '\0') return std::nullopt;
    return std::string(folder);
}

}  // namespace channelbot

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"

namespace channelbot {

// `not_regular`: the name is a FIFO, a device, a folder or a socket. Only
// regular files are read: opening a FIFO would wait for a writer for ever.
// `too_large`: only from read_file_at_most, for a file over its cap.
enum class ReadStatus { ok, missing, error, not_regular, too_large };

struct ReadResult {
    ReadStatus status = ReadStatus::missing;
    std::string content;
};

// How much of an append reached the file.
struct AppendResult {
    bool ok = false;          // all of it, and the file was closed without a complaint
    std::size_t written = 0;  // bytes that reached the file: all of them when `ok`
    // The failure was one of space: a full disk, a quota, a file size limit.
    bool no_space = false;
    explicit operator bool() const { return ok; }
};

class WritableFile {
  public:
    virtual ~WritableFile() = default;
    [[nodiscard]] virtual bool write(std::string_view data) = 0;
    [[nodiscard]] virtual bool sync() = 0;   // flush to stable storage
    [[nodiscard]] virtual bool close() = 0;  // reports a failed close (e.g. a deferred write error)
};

// Permission bits and ownership of a file, so that a replacement can keep
// what the owner chose for the file it replaces.
struct FileAttributes {
    std::uint32_t mode = 0600;  // permission bits only
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    // The name is a symbolic link (the fields above are the link's own). A
    // link has no mode worth keeping, and its target is not the file that a
    // replacement by rename replaces.
    bool link = false;
    // When the content last changed (0: not known). Only read, never set.
    Ticks modified = 0;
};

// An exclusive advisory lock, held until the object is destroyed (or the
// process ends, however it ends).
class FileLock {
  public:
    virtual ~FileLock() = default;
};

enum class LockStatus { acquired, held_elsewhere, failed };

struct LockAttempt {
    LockStatus status = LockStatus::failed;
    std::unique_ptr<FileLock> lock;  // set when acquired
};

// Files in the working directory. Every step that can fail is its own call so
// that the durable replacement of the data files can be tested step by step.
class FileSystem {
  public:
    virtual ~FileSystem() = default;
    // `missing` only when the file does not exist; `not_regular` for a FIFO,
    // a folder, a device or a socket, found without waiting (a FIFO is never
    // waited on); any other failure is `error`.
    [[nodiscard]] virtual ReadResult read_file(const std::string& name) = 0;
    // The same for a file that has no business being large: one over
    // `max_bytes` is `too_large` and its content is not kept. An
    // implementation should tell from the file's size, before reading it, so
    // that a huge (or sparse) file costs neither memory nor time; this one
    // reads it first.
    [[nodiscard]] virtual ReadResult read_file_at_most(const std::string& name,
                                                       std::size_t max_bytes) {
        ReadResult result = read_file(name);
        if (result.status == ReadStatus::ok && result.content.size() > max_bytes)
            return {ReadStatus::too_large, {}};
        return result;
    }
    // Creates the file afresh: whatever had the name (a file, a link) is
    // removed first, never written through. nullptr when it cannot be
    // created. A new file is private to its owner (mode 0600, less the
    // umask).
    [[nodiscard]] virtual std::unique_ptr<WritableFile> create_file(const std::string& name) = 0;
    // The same for a name that must not exist yet: nullptr when it does
    // (as a link too, whether or not it points anywhere).
    [[nodiscard]] virtual std::unique_ptr<WritableFile> create_new_file(
        const std::string& name) = 0;
    // Atomic replacement of `to` by `from`.
    [[nodiscard]] virtual bool rename_file(const std::string& from, const std::string& to) = 0;
    [[nodiscard]] virtual bool remove_file(const std::string& name) = 0;
    // Makes a completed rename durable: syncs the directory holding `name`.
    [[nodiscard]] virtual bool sync_directory_of(const std::string& name) = 0;
    // Opens, appends and closes again (the log file, created 0600). A full
    // disk may take part of `data`: the result says how much. Never waits
    // for a reader (a FIFO of that name fails).
    [[nodiscard]] virtual AppendResult append_file(const std::string& name,
                                                   std::string_view data) = 0;
    // The same, and the file is flushed to stable storage before it is
    // closed: `ok` only when all of `data` was written and the flush and the
    // close worked (with empty `data`, a flush of what earlier appends left
    // unflushed). Files whose lines the bot reports once they are in place
    // (the journals) are appended to through here. Created 0600; never
    // through a link, and only to a regular file.
    [[nodiscard]] virtual AppendResult append_file_durably(const std::string& name,
                                                           std::string_view data) = 0;

    // None when the file does not exist or cannot be examined. A link is
    // examined itself, not followed.
    [[nodiscard]] virtual std::optional<FileAttributes> attributes(const std::string& name) = 0;
    // Sets the permission bits and, as far as the process may, the owner and
    // group, of a regular file (never through a link); false when the
    // permission bits could not be set.
    [[nodiscard]] virtual bool apply_attributes(const std::string& name,
                                                const FileAttributes& attributes) = 0;
    // A second name for an existing file; false when `to` exists already.
    [[nodiscard]] virtual bool link_file(const std::string& from, const std::string& to) = 0;
    // Creates a folder (private to the owner); true when it exists afterwards
    // (a link to a folder does not count).
    [[nodiscard]] virtual bool make_directory(const std::string& name) = 0;
    // The names in a folder, without "." and ".."; none when it cannot be read.
    [[nodiscard]] virtual std::optional<std::vector<std::string>> list_directory(
        const std::string& name) = 0;
    // Takes an exclusive lock on `name` (created when missing, never through
    // a link) without waiting.
    [[nodiscard]] virtual LockAttempt lock_exclusive(const std::string& name) = 0;
    // Whether append_file could write `name`: the file is writable, or it
    // does not exist and its folder exists and is writable. Creates nothing.
    [[nodiscard]] virtual bool can_append(const std::string& name) {
        (void)name;
        return true;
    }
    // The folder the names are relative to, as the log names it.
    [[nodiscard]] virtual std::string folder() { return "."; }

    // Where `name` points when it is a symbolic link whose target does not
    // exist (a volume not mounted, say): the link as it reads. None for
    // anything else, a missing name included.
    [[nodiscard]] virtual std::optional<std::string> dangling_link(const std::string& name) {
        (void)name;
        return std::nullopt;
    }
    // Bytes a write may still take on the disk that holds `name` (or would
    // hold it); none when that cannot be found out.
    [[nodiscard]] virtual std::optional<std::uint64_t> free_space(const std::string& name) {
        (void)name;
        return std::nullopt;
    }
    // Why no file can be made and written in the folder the names are
    // relative to, as the system says it ("Permission denied"); none when
    // a test file could be written there and removed again.
    struct WriteProblem {
        std::string reason;
        bool no_space = false;  // a full disk or a quota: it may pass
    };
    [[nodiscard]] virtual std::optional<WriteProblem> folder_write_problem() {
        return std::nullopt;
    }
    // The folder the user keeps temporary files in (TMPDIR), when set.
    [[nodiscard]] virtual std::optional<std::string> temporary_folder() { return std::nullopt; }
};

}  // namespace channelbot

#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace channelbot {

enum class ReadStatus { ok, missing, error };

struct ReadResult {
    ReadStatus status = ReadStatus::missing;
    std::string content;
};

class WritableFile {
public:
    virtual ~WritableFile() = default;
    virtual bool write(std::string_view data) = 0;
    virtual bool sync() = 0;   // flush to stable storage
    virtual bool close() = 0;  // reports a failed close (e.g. a deferred write error)
};

// Files in the working directory. Every step that can fail is its own call so
// that the durable replacement of the data files can be tested step by step.
class FileSystem {
public:
    virtual ~FileSystem() = default;
    // `missing` only when the file does not exist; any other failure is `error`.
    virtual ReadResult read_file(const std::string& name) = 0;
    // Creates or empties the file; nullptr when it cannot be created.
    virtual std::unique_ptr<WritableFile> create_file(const std::string& name) = 0;
    // Atomic replacement of `to` by `from`.
    virtual bool rename_file(const std::string& from, const std::string& to) = 0;
    virtual bool remove_file(const std::string& name) = 0;
    // Makes a completed rename durable: syncs the directory holding `name`.
    virtual bool sync_directory_of(const std::string& name) = 0;
    // Opens, appends and closes again (the log file).
    virtual bool append_file(const std::string& name, std::string_view data) = 0;
    // Whether append_file could write `name`: the file is writable, or it
    // does not exist and its folder exists and is writable. Creates nothing.
    virtual bool can_append(const std::string& name) {
        (void)name;
        return true;
    }
};

}  // namespace channelbot

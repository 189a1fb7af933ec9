#pragma once

#include <string>

#include "platform/file_system.h"

namespace channelbot {

// Files relative to `directory` (the working directory by default).
class PosixFileSystem : public FileSystem {
public:
    explicit PosixFileSystem(std::string directory = ".");

    ReadResult read_file(const std::string& name) override;
    std::unique_ptr<WritableFile> create_file(const std::string& name) override;
    bool rename_file(const std::string& from, const std::string& to) override;
    bool remove_file(const std::string& name) override;
    bool sync_directory_of(const std::string& name) override;
    bool append_file(const std::string& name, std::string_view data) override;
    bool can_append(const std::string& name) override;

private:
    std::string path(const std::string& name) const;
    std::string directory_;
};

}  // namespace channelbot

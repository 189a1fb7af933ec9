#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/file_system.h"

namespace channelbot {

// A write beyond the process's file size limit then fails like a write to a
// full disk instead of ending the process. Called once at start.
void ignore_file_size_signal();

// Files relative to `directory` (the working directory by default).
class PosixFileSystem : public FileSystem {
  public:
    explicit PosixFileSystem(std::string directory = ".");

    [[nodiscard]] ReadResult read_file(const std::string& name) override;
    [[nodiscard]] ReadResult read_file_at_most(const std::string& name,
                                               std::size_t max_bytes) override;
    [[nodiscard]] std::unique_ptr<WritableFile> create_file(const std::string& name) override;
    [[nodiscard]] bool rename_file(const std::string& from, const std::string& to) override;
    [[nodiscard]] bool remove_file(const std::string& name) override;
    [[nodiscard]] bool sync_directory_of(const std::string& name) override;
    [[nodiscard]] AppendResult append_file(const std::string& name, std::string_view data) override;
    [[nodiscard]] AppendResult append_file_durably(const std::string& name,
                                                   std::string_view data) override;
    [[nodiscard]] std::unique_ptr<WritableFile> create_new_file(const std::string& name) override;
    [[nodiscard]] std::optional<FileAttributes> attributes(const std::string& name) override;
    [[nodiscard]] bool apply_attributes(const std::string& name,
                                        const FileAttributes& attributes) override;
    [[nodiscard]] bool link_file(const std::string& from, const std::string& to) override;
    [[nodiscard]] bool make_directory(const std::string& name) override;
    [[nodiscard]] std::optional<std::vector<std::string>> list_directory(
        const std::string& name) override;
    [[nodiscard]] LockAttempt lock_exclusive(const std::string& name) override;
    [[nodiscard]] bool can_append(const std::string& name) override;
    // The absolute path, when it can be found.
    [[nodiscard]] std::string folder() override;
    [[nodiscard]] std::optional<std::string> dangling_link(const std::string& name) override;
    [[nodiscard]] std::optional<std::uint64_t> free_space(const std::string& name) override;
    [[nodiscard]] std::optional<WriteProblem> folder_write_problem() override;
    [[nodiscard]] std::optional<std::string> temporary_folder() override;

  private:
    AppendResult append(const std::string& name, std::string_view data, bool durably);
    std::string path(const std::string& name) const;
    // read_file, with a cap when `max_bytes` is given.
    ReadResult read(const std::string& name, std::optional<std::size_t> max_bytes);
    std::string directory_;
};

}  // namespace channelbot

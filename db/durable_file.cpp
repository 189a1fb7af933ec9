#include "db/durable_file.h"

#include <memory>

namespace channelbot {

namespace {

// Drops a temporary file that will never replace anything, so that a half
// written copy is not mistaken for data later (a write refused at the file
// size limit included: it fails like one on a full disk).
ReplaceResult abandon(FileSystem& files, const std::string& temp_name, ReplaceResult result) {
    (void)files.remove_file(temp_name);
    return result;
}

}  // namespace

ReplaceResult replace_file_durably(FileSystem& files, const std::string& name,
                                   const std::string& temp_name, std::string_view content) {
    return replace_file_durably(files, name, temp_name,
                                [content](const ContentWriter& write) { return write(content); });
}

ReplaceResult replace_file_durably(FileSystem& files, const std::string& name,
                                   const std::string& temp_name, const ContentProducer& produce) {
    // The replacement keeps what the owner chose for the file (a chmod 600
    // of private botmail, a group allowed to read): the rename would
    // otherwise put a fresh file's mode and owner in its place. A link in
    // the file's place is replaced by a file of the bot's own, private like
    // any it creates: the mode of whatever it points at (a file someone
    // else may write, say) is no choice of the owner's.
    std::optional<FileAttributes> kept = files.attributes(name);
    if (kept && kept->link) kept.reset();
    // Made afresh: an old temporary file, or a link planted in its place,
    // is removed rather than written through.
    std::unique_ptr<WritableFile> file = files.create_file(temp_name);
    if (!file) return abandon(files, temp_name, ReplaceResult::open_failed);
    // Set before any content is written; a mode that cannot be set leaves
    // the private mode of a new file.
    if (kept) (void)files.apply_attributes(temp_name, *kept);

    // A full disk shows itself at a write, the sync or only at the close:
    // each is checked before the real file is touched.
    bool written = produce([&file](std::string_view piece) { return file->write(piece); });
    if (!written || !file->sync()) {
        (void)file->close();
        return abandon(files, temp_name, ReplaceResult::write_failed);
    }
    if (!file->close()) return abandon(files, temp_name, ReplaceResult::write_failed);
    file.reset();

    // One rename replaces the file: there is never a moment without it.
    if (!files.rename_file(temp_name, name)) {
        return abandon(files, temp_name, ReplaceResult::write_failed);
    }
    // The new content is in place, but until the directory is synced a
    // crash could bring the old file back. The caller hears of it, since
    // the save is not known to have lasted; the next save tries again.
    if (!files.sync_directory_of(name)) return ReplaceResult::write_failed;
    return ReplaceResult::ok;
}

}  // namespace channelbot

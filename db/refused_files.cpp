/*
 * Writes a whole copy of each data file whose save a stop could not make, then logs where it went
 * together with a shell command that copies it back into the working folder. For each file the
 * folders are tried in turn. A copy counts only once its folder's entry is synced; otherwise it is
 * removed and the next folder is tried. A file without content is skipped. When no folder takes a
 * file, one line names every folder tried.
 */
#include "db/refused_files.h"

#include "db/file_keeping.h"

namespace channelbot {

namespace {

constexpr std::string_view kKeptWhole =
    "The whole %s the disk refused is in %s; to put it back, stop the bot and run: cp %s %s\n";
constexpr std::string_view kNotKept = "Couldn't keep the whole %s in %s either\n";

// `path` as one word of a shell's command line, whatever it holds.
std::string shell_quoted(std::string_view path) {
    // Inside single quotes a POSIX shell keeps every byte literal, so a quote within the path
    // closes the quoting, is escaped and reopens it: it's becomes 'it'\''s'.
    std::string quoted = "'";
    for (char c : path) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted.push_back(c);
        }
    }
    quoted.push_back('\'');
    return quoted;
}

std::string in_folder(std::string_view folder, std::string_view name) {
    std::string path(folder);
    // A slash is added only when missing, so "keep" and "keep/" both give "keep/x"; an empty
    // folder leaves the bare name, relative to the working folder.
    if (!path.empty() && path.back() != '/') path.push_back('/');
    return path + std::string(name);
}

}  // namespace

void keep_refused_files(FileSystem& files, Log& log, Ticks now,
                        const std::vector<std::string>& folders, std::string_view home,
                        const std::vector<RefusedFile>& refused) {
    if (folders.empty()) return;
    // One stamp for the whole call, so every copy left by this stop carries the same time in its
    // name.
    const std::string stamp = utc_time_stamp(now);
    for (const RefusedFile& file : refused) {
        // No content means the file already holds every change, so there is nothing to keep.
        if (!file.content) continue;
        std::optional<std::string> kept;
        for (const std::string& folder : folders) {
            const std::string name =
                in_folder(folder, "channelbot-" + std::string(file.word) + "-" + stamp + ".txt");
            // keep_copy gives back the name it wrote under, or none; the log reports *kept, not
            // `name`.
            kept = keep_copy(files, name, *file.content);
            // Only a copy the folder's entry makes lasting is worth naming.
            if (kept && !files.sync_directory_of(*kept)) {
                (void)files.remove_file(*kept);
                kept.reset();
            }
            if (kept) break;
        }
        if (!kept) {
            // The folders joined as "/a or /b", so the note lists every place tried.
            std::string tried;
            for (const std::string& folder : folders)
                tried += (tried.empty() ? "" : " or ") + folder;
            log.log_line(kNotKept, file.file, tried);
            continue;
        }
        log.log_line(kKeptWhole, file.file, *kept, shell_quoted(*kept),
                     shell_quoted(in_folder(home, file.file)));
    }
}

}  // namespace channelbot

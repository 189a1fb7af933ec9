#pragma once

#include <deque>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace channelbot {

// The lines a journal has made and its file has not yet taken, and the one
// way they go into the file: appended all at once and flushed to disk. The
// file is only ever appended to, never rewritten.
//
// A failed append keeps what did not reach the file and is tried again by
// the next commit: a full disk loses nothing. A line the disk cut short is
// ended with kCutShortMark before anything else is appended, so that it can
// never be read as a record nor glue onto the next line; the line itself is
// appended again whole. Lines that reached the file before a failure are
// not appended twice: the next commit that works flushes them with its own.
class JournalAppender {
  public:
    JournalAppender(FileSystem& files, std::string file);

    const std::string& file() const { return file_; }
    // `line` ends with its line end.
    void add_line(std::string line) { lines_.push_back(std::move(line)); }
    // The file's last line has no line end (a crash cut it): it is marked
    // before the next line is appended.
    void file_ends_cut_short() { mark_ = true; }
    // Appends and flushes everything waiting; true when the file holds it
    // all on disk (and when nothing waits).
    [[nodiscard]] bool commit();
    // Something waits: a line, a mark or a flush.
    [[nodiscard]] bool pending() const { return !lines_.empty() || mark_ || unflushed_; }
    // The last commit failed and none has worked since.
    [[nodiscard]] bool failing() const { return failing_; }
    // The lines the file has not taken, in the file's form: what a stop that
    // cannot write would lose.
    [[nodiscard]] std::string unsaved_text() const;
    [[nodiscard]] const std::deque<std::string>& unsaved_lines() const { return lines_; }

  private:
    FileSystem& files_;
    std::string file_;
    std::deque<std::string> lines_;
    bool mark_ = false;       // the file ends inside a line
    bool unflushed_ = false;  // bytes reached the file without a flush that worked
    bool failing_ = false;
};

}  // namespace channelbot

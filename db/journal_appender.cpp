/*
 * Sends the lines a JournalAppender holds to its file in one durable append. When only part of the
 * data reached the file, it uses the byte count to work out which lines the file took, so that
 * only the rest are sent again.
 */
#include "db/journal_appender.h"

#include <algorithm>

#include "db/journal_field.h"

namespace channelbot {

JournalAppender::JournalAppender(FileSystem& files, std::string file)
    : files_(files), file_(std::move(file)) {}

bool JournalAppender::commit() {
    if (!pending()) return true;
    std::string data;
    if (mark_) data.append(kCutShortMark);
    const std::size_t mark_bytes = data.size();
    for (const std::string& line : lines_) data.append(line);

    const AppendResult result = files_.append_file_durably(file_, data);
    if (result.ok) {
        lines_.clear();
        mark_ = false;
        unflushed_ = false;
        failing_ = false;
        return true;
    }
    failing_ = true;
    const std::size_t written = std::min(result.written, data.size());
    if (written == 0) return false;
    unflushed_ = true;
    // A mark cut short is marked again: the line holds "\(" either way.
    if (written < mark_bytes) return false;
    mark_ = false;
    // Example: the mark is 14 bytes and lines of 30 and 40 bytes wait, and 50 bytes are written.
    // The first line ends at 44, so it is dropped. The second line stays, and the mark is set
    // again because 50 > 44.
    std::size_t end = mark_bytes;
    while (!lines_.empty() && end + lines_.front().size() <= written) {
        end += lines_.front().size();
        lines_.pop_front();
    }
    // The file ends inside the first line still waiting.
    if (written > end) mark_ = true;
    return false;
}

std::string JournalAppender::unsaved_text() const {
    std::string out;
    for (const std::string& line : lines_) out.append(line);
    return out;
}

}  // namespace channelbot

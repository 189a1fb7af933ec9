#include "db/durable_file.h"

namespace channelbot {

ReplaceResult replace_file_durably(FileSystem&, const std::string&, const std::string&,
                                   std::string_view) {
    return ReplaceResult::ok;
}

}  // namespace channelbot

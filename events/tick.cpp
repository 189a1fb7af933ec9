#include "config/channel_bot.h"

namespace channelbot {

void ChannelBot::on_tick() {}

}  // namespace channelbot

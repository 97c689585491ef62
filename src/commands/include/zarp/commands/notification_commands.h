// The reminders' commands: the notification state (read only: the desktop
// asks no permission of its own), a test notice and the front end's whole
// list of pending reminders with the join button's title.
#pragma once

#include <functional>

#include "zarp/commands/dispatch/command.h"
#include "zarp/notify/notice_service.h"

namespace zarp::commands {

void register_notification_commands(dispatch::CommandRegistry& registry,
                                    std::function<notify::NoticeService()> service);

}  // namespace zarp::commands

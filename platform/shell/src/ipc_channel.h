// Channels: message streams from a command body to one page.
#pragma once

#include "zarp/shell/shell.h"

#include <cstdint>
#include <memory>
#include <string>

namespace zarp::shell {

class ShellApp;

// Messages go to the page that was loaded in `webview_label` as load number
// `page`; once that page is gone they are dropped.
std::shared_ptr<Channel> make_ipc_channel(std::weak_ptr<ShellApp> app, std::string webview_label, std::uint64_t page,
                                          std::uint64_t id);

}  // namespace zarp::shell

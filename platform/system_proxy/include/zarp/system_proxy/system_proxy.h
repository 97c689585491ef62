// The proxy the user chose in the desktop's network settings, as raw values:
// whoever hands them on checks them.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zarp::system_proxy {

struct ProxySettings {
  std::string mode{};  // "none", "manual" or "auto"
  std::string https_host{};
  int https_port = 0;
  std::vector<std::string> ignore_hosts{};  // hosts and networks that bypass the proxy
};

class SystemProxy {
 public:
  virtual ~SystemProxy() = default;
  // The current settings; nothing when the desktop keeps none (no schema
  // installed) or they cannot be read.
  virtual std::optional<ProxySettings> read() const = 0;
};

// The desktop's settings: org.gnome.system.proxy and its "https" child.
std::unique_ptr<SystemProxy> gsettings_system_proxy();

}  // namespace zarp::system_proxy

// Settings given by a test instead of read from the desktop.
#pragma once

#include <optional>

#include "zarp/system_proxy/system_proxy.h"

namespace zarp::system_proxy {

class FakeSystemProxy final : public SystemProxy {
 public:
  std::optional<ProxySettings> settings{};  // nothing: the desktop has none
  mutable int reads = 0;

  std::optional<ProxySettings> read() const override;
};

}  // namespace zarp::system_proxy

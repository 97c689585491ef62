/*
 * Returns the preset settings and counts calls; reads is mutable for this.
 */
#include "zarp/system_proxy/fake_system_proxy.h"

namespace zarp::system_proxy {

std::optional<ProxySettings> FakeSystemProxy::read() const {
  ++reads;
  return settings;
}

}  // namespace zarp::system_proxy

#include "zarp/keychain/keychain.h"

namespace zarp::keychain {

Keychain system_keychain() {
  Keychain k;
  k.read_password = [](std::string_view, std::string_view) -> Result<std::optional<std::string>> {
    return std::optional<std::string>{};
  };
  k.remove_item = [](std::string_view, std::string_view) { return RemoveResult{RemoveOutcome::no_item, ""}; };
  return k;
}

}  // namespace zarp::keychain

#include "zarp/keychain/fake_keychain.h"

#include "zarp/base/utf8.h"

namespace zarp::keychain {

Keychain fake_keychain(std::shared_ptr<FakeKeychainState> state) {
  Keychain k;
  k.read_password = [state](std::string_view service, std::string_view account) -> Result<std::optional<std::string>> {
    std::lock_guard lock(state->mutex);
    ++state->reads;
    FakeKeychainState::Key key{std::string(service), std::string(account)};
    if (state->unreadable.count(key)) return fail(state->read_failure_text);
    auto it = state->items.find(key);
    if (it == state->items.end()) return std::optional<std::string>{};
    if (!is_valid_utf8(it->second)) return fail(errors::kNotUtf8);
    return std::optional<std::string>(it->second);
  };
  k.remove_item = [state](std::string_view service, std::string_view account) {
    std::lock_guard lock(state->mutex);
    ++state->removals;
    FakeKeychainState::Key key{std::string(service), std::string(account)};
    if (state->unremovable.count(key)) return RemoveResult{RemoveOutcome::failed, state->remove_failure_text};
    if (state->items.erase(key) == 0) return RemoveResult{RemoveOutcome::no_item, errors::kNoEntry};
    return RemoveResult{RemoveOutcome::removed, ""};
  };
  return k;
}

}  // namespace zarp::keychain

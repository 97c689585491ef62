// An in-memory keychain for tests: items hold raw bytes (so a password that is
// not UTF-8 can be stored), and single items can be made to fail.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "zarp/keychain/keychain.h"

namespace zarp::keychain {

struct FakeKeychainState {
  using Key = std::pair<std::string, std::string>;
  std::mutex mutex;
  std::map<Key, std::string> items;  // password bytes
  std::set<Key> unreadable;          // reads of these fail with read_failure_text
  std::set<Key> unremovable;         // removals of these fail with remove_failure_text
  std::string read_failure_text = "Couldn't access platform secure storage: locked";
  std::string remove_failure_text = "Platform secure storage failure: read-only";
  int reads = 0;
  int removals = 0;
};

// A keychain over `state`; the state outlives every copy of the keychain.
Keychain fake_keychain(std::shared_ptr<FakeKeychainState> state);

}  // namespace zarp::keychain

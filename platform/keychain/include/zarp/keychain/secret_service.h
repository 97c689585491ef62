// Other programs' sign-in items in the desktop's Secret Service (GNOME
// Keyring, KWallet's bridge), looked up read-only: the usage readers take the
// access tokens that coding agents keep there and never change or remove an
// item. Linux counterpart of a generic-password lookup by service and account.
#pragma once

#include <chrono>

#include "zarp/keychain/keychain.h"

namespace zarp::keychain {

namespace errors {
inline constexpr const char* kReadOnly = "the Secret Service lookup never removes items";
}  // namespace errors

// How long one lookup may wait for the service before it counts as absent.
inline constexpr std::chrono::milliseconds kSecretServiceWait{3000};

// A keychain over the session's Secret Service. An item matches when its
// attribute "service" equals the service and its "account" (libsecret and
// keytar) or "username" (the keyring libraries of Rust and Python) equals the
// account. No session bus, no service, a locked collection, a time-out or a
// failed call: "no item", so the callers fall back to the programs' files.
// Nothing is ever unlocked (no prompt appears) and remove_item refuses.
Keychain secret_service_keychain();

}  // namespace zarp::keychain

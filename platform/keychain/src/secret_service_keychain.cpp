#include "zarp/keychain/secret_service.h"

#include <libsecret/secret.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "zarp/base/utf8.h"

namespace zarp::keychain {

namespace {

// Cancels `cancellable` when the wait passes before `done` is called, so a
// hung service cannot hold a reader (libsecret's own D-Bus wait is 25 s).
class Deadline {
 public:
  explicit Deadline(GCancellable* cancellable)
      : thread_([this, cancellable] {
          std::unique_lock lock(mutex_);
          if (!cv_.wait_for(lock, kSecretServiceWait, [this] { return done_; })) g_cancellable_cancel(cancellable);
        }) {}
  ~Deadline() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread thread_;
};

// The first unlocked item matching these attributes, with its secret loaded.
std::optional<std::string> lookup(SecretService* service, GCancellable* cancellable, const char* account_attribute,
                                  std::string_view service_name, std::string_view account) {
  std::string s(service_name), a(account);
  GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attributes, const_cast<char*>("service"), s.data());
  g_hash_table_insert(attributes, const_cast<char*>(account_attribute), a.data());
  GError* error = nullptr;
  // No schema: items that keytar, libsecret and the keyring libraries wrote
  // carry different schema names; the attributes decide.
  GList* items =
      secret_service_search_sync(service, nullptr, attributes, SECRET_SEARCH_LOAD_SECRETS, cancellable, &error);
  g_hash_table_unref(attributes);
  if (error) {
    g_error_free(error);
    return std::nullopt;
  }
  std::optional<std::string> found;
  for (GList* node = items; node && !found; node = node->next) {
    SecretItem* item = SECRET_ITEM(node->data);
    if (secret_item_get_locked(item)) continue;
    SecretValue* value = secret_item_get_secret(item);
    if (!value) continue;
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    found = std::string(bytes, length);
    secret_value_unref(value);
  }
  g_list_free_full(items, g_object_unref);
  return found;
}

Result<std::optional<std::string>> read_item(std::string_view service_name, std::string_view account) {
  // Without a session bus libsecret would try to start one (X11 autolaunch).
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!bus || !*bus) return std::optional<std::string>{};
  GCancellable* cancellable = g_cancellable_new();
  std::optional<std::string> found;
  {
    Deadline deadline(cancellable);
    GError* error = nullptr;
    // A proxy of our own rather than the process-wide one that
    // secret_service_get_sync keeps: nothing of the lookup outlives the call.
    SecretService* service =
        secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, cancellable, &error);
    if (error) g_error_free(error);
    if (service) {
      found = lookup(service, cancellable, "account", service_name, account);
      if (!found) found = lookup(service, cancellable, "username", service_name, account);
      g_object_unref(service);
    }
  }
  g_object_unref(cancellable);
  if (found && !is_valid_utf8(*found)) return fail(errors::kNotUtf8);
  return found;
}

}  // namespace

Keychain secret_service_keychain() {
  Keychain k;
  k.read_password = read_item;
  k.remove_item = [](std::string_view, std::string_view) {
    return RemoveResult{RemoveOutcome::failed, errors::kReadOnly};
  };
  return k;
}

}  // namespace zarp::keychain

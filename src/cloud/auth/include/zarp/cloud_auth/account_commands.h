// The bodies of the cloud account commands. Each blocks (database,
// credential store, HTTP): the dispatcher runs it on the blocking pool while
// the command holds the cloud account lock.
#pragma once

#include <optional>
#include <string>

#include "zarp/base/json.h"
#include "zarp/base/result.h"
#include "zarp/cloud_auth/config.h"

namespace zarp::cloud_auth {

// The backend through the route allowlist, with the active account's session:
// a 401 forces one refresh and one more attempt. {"status","body"}.
Result<Json> run_cloud_request(const std::string& owner, const std::string& method, const std::string& path,
                               const std::optional<Json>& body);

// Removes the session of an account that is not the active one and asks the
// authentication service to end it (whatever it answers). Null.
Result<Json> run_cloud_logout(const std::string& owner);

inline constexpr std::size_t kMaxEmailBytes = 320;
inline constexpr std::size_t kMaxPasswordBytes = 16384;

// E-mail sign-in: the account reply.
Result<Json> run_cloud_sign_in(const CloudConfig& config, const std::string& email, const std::string& password);

// The accounts that have a workspace on this device, by e-mail then owner.
Result<Json> run_cloud_accounts();

struct ActivationRequest {
  std::string owner;
  std::string expected_owner;
  std::string generation;  // decimal text of the active owner's generation
  bool import_local = false;
  std::optional<Json> projection;  // the front end's projection of the local workspace
};

// Gives a signed-in account its first queue on this device (seeded from the
// local workspace on request) and makes it the active owner. The cloud
// workspace reply of the new owner.
Result<Json> run_cloud_activate_account(const ActivationRequest& request);

// Makes "local" or an activated account the active owner; an account's
// stored session must be its own. The cloud workspace reply of the new owner.
Result<Json> run_cloud_switch_account(const std::string& expected_owner, const std::string& generation,
                                      const std::string& owner);

// The code's side of the web sign-in, once the browser brought a code back:
// the token grant and the account records. The account reply.
Result<Json> finish_web_sign_in(const CloudConfig& config, const std::string& code, const std::string& verifier);

}  // namespace zarp::cloud_auth

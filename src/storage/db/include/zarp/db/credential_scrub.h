// Credential-named members never reach the stored rows or a loaded document.
#pragma once

#include <string_view>

#include "zarp/base/json.h"

namespace zarp::db {

// "apiKey", "api_key", "refreshToken", ... (exact, case-sensitive).
bool is_credential_member(std::string_view name);

// A copy without credential-named members at any depth.
Json strip_credential_members(const Json& value);
// The same, in place.
void strip_credential_members_in_place(Json& value);

// The document as the row writers may store it: every member scrubbed as the
// loader scrubs it, except `plugins` and `externalAgent`, which are stored
// and loaded as they are.
Json scrub_document_for_storage(const Json& document);

}  // namespace zarp::db

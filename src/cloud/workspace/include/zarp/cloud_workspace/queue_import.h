// The first queue of an account being activated on this device: a fresh
// queue document with its own device id, optionally seeded from the front
// end's projection of the local workspace.
#pragma once

#include <cstdint>
#include <string>

#include "zarp/base/json.h"
#include "zarp/base/result.h"

namespace zarp::cloud_workspace {

namespace errors {
inline constexpr const char* kInvalidQueueOwner = "Invalid cloud queue owner";
}  // namespace errors

// {"version":1,"owner","deviceId" (a new random UUID),"cursor":"0",
// "inFlight":null,"desired":{},"remote":{},"dirty":{},"conflicts":[]}.
Result<Json> fresh_queue_document(const std::string& owner);

// Every record of the projection becomes a pending local change of the
// queue (blocks only when both sides agree on a block format); the queue
// document that results. `save_time` stamps the changes.
Result<Json> queue_import_projection(const Json& document, const Json& projection, std::int64_t save_time);

}  // namespace zarp::cloud_workspace

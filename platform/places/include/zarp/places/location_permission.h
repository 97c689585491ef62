// The location permission as GeoClue 2 gives it. GeoClue has no status to
// read: its agent asks the user when a client starts, and a refusal is the
// start's AccessDenied. So the status is the answer to the last start of this
// process, and asking is starting a client.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace zarp::places {

// 1: a client of ours was started; 2: refused (AccessDenied); 0: not asked
// yet in this run; 3: no location service on the system bus. Blocking
// (D-Bus): never on the main thread.
int32_t location_permission_status();

// Starts a GeoClue client as `desktop_id` (the agent asks the user), waits up
// to `wait` for the answer, stops the client and returns the status it
// leaves: 1, 2, 3, or 0 when no answer came in time. Blocking.
int32_t location_permission_request(const std::string& desktop_id, std::chrono::milliseconds wait);

// Every client start of this process records its answer (1 or 2) here.
void remember_location_answer(int32_t status);
// The last answer recorded (0 before any), without asking the bus.
int32_t remembered_location_answer();

}  // namespace zarp::places

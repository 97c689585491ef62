// The calendar store over Evolution Data Server (libecal-2.0): event
// calendars are its calendar sources, reminder lists its task lists and
// reminders their VTODOs. The store is reachable when the source registry
// answers on the session bus; otherwise access reads as restricted.
#pragma once

#include <chrono>
#include <string>

#include "zarp/calendar_store/calendar_store.h"

namespace zarp::calendar_store {

struct EdsStoreOptions {
  // The computer's zone (an IANA name): all-day dates and times without a
  // zone are read in it.
  std::string local_zone = "UTC";
  // How long one reminder fetch may take.
  std::chrono::seconds fetch_timeout{30};
};

// Connects lazily, on the first call that needs the store.
CalendarStore open_eds_calendar_store(EdsStoreOptions options);

// Sends the messages of the libraries under the store (GLib's log) to the
// journal, or nowhere, instead of standard error: a program whose standard
// error carries nothing but its own failure line calls this once, first.
void keep_store_messages_off_stderr();

}  // namespace zarp::calendar_store

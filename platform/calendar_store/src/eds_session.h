// One store value's hold on Evolution Data Server: the source registry and
// the clients of the sources it has opened, made on first use and kept for
// the store's life. Used from one thread at a time.
#pragma once

#include <libecal/libecal.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "glib_handles.h"
#include "zarp/base/result.h"
#include "zarp/calendar_store/eds_calendar_store.h"

namespace zarp::calendar_store {

class EdsSession {
 public:
  explicit EdsSession(EdsStoreOptions options);
  EdsSession(const EdsSession&) = delete;
  EdsSession& operator=(const EdsSession&) = delete;

  const EdsStoreOptions& options() const { return options_; }
  calendar::tz::Zone local_zone() const { return local_zone_; }

  // The registry, or its failure to answer (asked again on the next call).
  Result<ESourceRegistry*> registry();

  // The enabled sources of a kind (E_SOURCE_EXTENSION_CALENDAR or
  // _TASK_LIST), by display name and then identifier.
  Result<std::vector<glib::Object<ESource>>> sources(const char* extension);
  std::optional<std::string> parent_title(ESource* source);

  // A connected client of the source with that identifier.
  Result<ECalClient*> client(const std::string& uid, ECalClientSourceType type, GCancellable* cancellable = nullptr);

  // The offset from UTC of a wall-clock time in the zone a TZID names: our
  // fixed offsets, Olson names, then the zones the client holds.
  std::optional<int64_t> zone_offset(ECalClient* client, const std::string& tzid, calendar::tz::LocalSeconds wall);

  // Makes the client hold the VTIMEZONE of one of our fixed offsets.
  Status ensure_fixed_zone(ECalClient* client, int64_t offset_seconds);

 private:
  EdsStoreOptions options_;
  calendar::tz::Zone local_zone_;
  glib::Object<ESourceRegistry> registry_;
  std::map<std::pair<std::string, int>, glib::Object<ECalClient>> clients_;
  std::map<std::pair<ECalClient*, int64_t>, std::pair<glib::Object<ICalTimezone>, glib::Object<ICalComponent>>>
      fixed_zones_;
};

}  // namespace zarp::calendar_store

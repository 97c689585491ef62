// One conditional write of a CalDAV event resource: PUT of an iCalendar text
// or DELETE, guarded by If-Match with the version the caller read or, without
// one, by If-None-Match: * (a create never replaces a resource that appeared
// meanwhile). Basic credentials; redirects are not followed. The iCloud
// writes go through here; what a status means is the caller's to say.
#pragma once

#include <optional>
#include <string>

#include "zarp/net/http.h"

namespace zarp::calendar {

struct CaldavEventWrite {
  std::string method;  // "PUT" or "DELETE"
  std::string url;
  std::string user;
  std::string password;
  std::string user_agent;
  std::string body;  // the iCalendar text of a PUT
  std::optional<std::string> version;
};

net::Outcome send_caldav_event_write(const CaldavEventWrite& write);

}  // namespace zarp::calendar

#include "zarp/calendar/generic_caldav/caldav_event_write.h"

#include <chrono>

namespace zarp::calendar {

net::Outcome send_caldav_event_write(const CaldavEventWrite& write) {
  net::Request request;
  request.method = write.method;
  request.url = write.url;
  request.total_timeout = std::chrono::seconds(25);
  request.connect_timeout = std::chrono::seconds(25);
  request.max_redirects = 0;
  request.headers = {{"User-Agent", write.user_agent},
                     {"Authorization", net::basic_authorization(write.user, write.password)},
                     {"Content-Type", "text/calendar; charset=utf-8"}};
  if (write.version) request.headers.push_back({"If-Match", *write.version});
  else request.headers.push_back({"If-None-Match", "*"});
  if (write.method != "DELETE") request.body = write.body;
  return net::send(request);
}

}  // namespace zarp::calendar
